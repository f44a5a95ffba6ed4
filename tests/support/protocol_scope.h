// The protocol a stretch of a test speaks, and the protocol and traces before it back at its
// end, so that no later test in the same program inherits them.
#pragma once

#include "base/output.h"

class ProtocolScope {
public:
    explicit ProtocolScope(int protocol, bool debug = false)
        : saved_protocol_(protocol_state), saved_debug_(debug_enabled) {
        protocol_state = protocol;
        debug_enabled = debug;
    }
    ~ProtocolScope() {
        protocol_state = saved_protocol_;
        debug_enabled = saved_debug_;
    }
    ProtocolScope(const ProtocolScope&) = delete;
    ProtocolScope& operator=(const ProtocolScope&) = delete;

private:
    int saved_protocol_;
    bool saved_debug_;
};
