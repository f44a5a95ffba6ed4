// In the test programs a line that breaks the engine's protocol fails the running test.
#include <gtest/gtest.h>

#include "support/engine_process.h"

namespace {
const bool installed = [] {
    protocol_fault_handler = [](const std::string& report) { ADD_FAILURE() << report; };
    return true;
}();
}  // namespace
