// An auto-reset event: one waiter passes per signal, and the signal is consumed by it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

class AutoResetEvent {
public:
    void signal() {
        {
            std::lock_guard<std::mutex> hold(lock_);
            signalled_ = true;
        }
        wake_.notify_one();
    }

    void wait() {
        std::unique_lock<std::mutex> hold(lock_);
        wake_.wait(hold, [this] { return signalled_; });
        signalled_ = false;
    }

    // Waits at most `timeout` for the signal; true when it came and was taken.
    bool wait_for(std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> hold(lock_);
        if (!wake_.wait_for(hold, timeout, [this] { return signalled_; })) return false;
        signalled_ = false;
        return true;
    }

    // Takes the signal if it is there; never blocks.
    bool try_wait() {
        std::lock_guard<std::mutex> hold(lock_);
        if (!signalled_) return false;
        signalled_ = false;
        return true;
    }

private:
    std::mutex lock_;
    std::condition_variable wake_;
    bool signalled_ = false;
};
