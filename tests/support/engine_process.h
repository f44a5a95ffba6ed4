// Drives the real engine binary over pipes, the way a chess interface does: write lines to its
// standard input, read its output line by line with a time-out, and collect its exit status.
// A child still running when the driver goes away is killed, so no test leaves a process behind.
// Every line the engine prints is checked against the grammar of the protocol in use (see
// protocol_lines.h), also the lines no test reads; other programs are started unchecked.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/protocol_lines.h"

// Where a checked process reports a line that breaks its protocol, unless it has a handler of its
// own; the test programs set it to a test failure (line_faults.cpp).
inline void (*protocol_fault_handler)(const std::string& report) = nullptr;

enum class LineCheck { Protocol, None };

class EngineProcess {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int DEFAULT_TIMEOUT_MS = 10000;

    explicit EngineProcess(LineCheck check = LineCheck::Protocol) : checked_(check == LineCheck::Protocol) {}
    EngineProcess(const EngineProcess&) = delete;
    EngineProcess& operator=(const EngineProcess&) = delete;
    ~EngineProcess() { kill_now(); }

    // Starts `path` with `args` (without the program name) in `work_dir` (empty: the current one).
    // The child's standard error stays the test's, so its complaints show in the test log.
    bool start(const std::string& path, const std::vector<std::string>& args = {}, const std::string& work_dir = "") {
        // A write to an engine that has died must fail with EPIPE, not end the test program.
        signal(SIGPIPE, SIG_IGN);
        int to_child[2], from_child[2];
        if (pipe2(to_child, O_CLOEXEC) != 0) return false;
        if (pipe2(from_child, O_CLOEXEC) != 0) {
            close(to_child[0]);
            close(to_child[1]);
            return false;
        }
        std::vector<std::string> argv_text{path};
        argv_text.insert(argv_text.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : argv_text) argv.push_back(a.data());
        argv.push_back(nullptr);

        pid_ = fork();
        if (pid_ == 0) {
            dup2(to_child[0], 0);
            dup2(from_child[1], 1);
            if (!work_dir.empty() && chdir(work_dir.c_str()) != 0) _exit(127);
            execv(path.c_str(), argv.data());
            _exit(127);
        }
        close(to_child[0]);
        close(from_child[1]);
        if (pid_ < 0) {
            close(to_child[1]);
            close(from_child[0]);
            return false;
        }
        in_fd_ = to_child[1];
        out_fd_ = from_child[0];
        buffer_.clear();
        checked_to_ = 0;
        torn_reads_ = 0;
        transcript_.clear();
        lines_ = ProtocolLineCheck{};
        // Arguments that are no flags are commands, as if sent first.
        for (const std::string& arg : args)
            if (!arg.empty() && arg[0] != '-' && arg[0] != '/') lines_.sent(arg);
        return true;
    }

    // Writes one line (the newline is added). False once the engine no longer reads.
    bool send(std::string_view line) {
        std::string text(line);
        text += '\n';
        return send_raw(text);
    }

    // Writes bytes as they stand, for input without a final newline or with odd bytes.
    bool send_raw(std::string_view bytes) {
        if (in_fd_ < 0) return false;
        for (size_t at = 0; at < bytes.size();) {
            size_t nl = bytes.find('\n', at);
            lines_.sent(bytes.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at));
            at = nl == std::string_view::npos ? bytes.size() : nl + 1;
        }
        transcript_ += "> ";
        transcript_.append(bytes);
        if (bytes.empty() || bytes.back() != '\n') transcript_ += '\n';
        while (!bytes.empty()) {
            ssize_t n = write(in_fd_, bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            bytes.remove_prefix(size_t(n));
        }
        return true;
    }

    // Closes the engine's standard input: the end of input an interface gives when it quits.
    void close_input() {
        if (in_fd_ >= 0) close(in_fd_);
        in_fd_ = -1;
    }

    // The next output line without its newline; false on time-out or at the end of output.
    bool read_line(std::string& line, int timeout_ms = DEFAULT_TIMEOUT_MS) {
        auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
        for (;;) {
            size_t nl = buffer_.find('\n');
            if (nl != std::string::npos) {
                line.assign(buffer_, 0, nl);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                buffer_.erase(0, nl + 1);
                checked_to_ -= nl + 1;
                transcript_ += "< " + line + "\n";
                return true;
            }
            if (!fill(deadline)) return false;
        }
    }

    // Reads lines until one satisfies `match`; every line read on the way is appended to `seen`
    // (when given). False on time-out or end of output.
    bool read_until(const std::function<bool(const std::string&)>& match, std::string* found = nullptr,
                    int timeout_ms = DEFAULT_TIMEOUT_MS, std::vector<std::string>* seen = nullptr) {
        auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
        std::string line;
        for (;;) {
            int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
            if (left < 0 || !read_line(line, left)) return false;
            if (seen) seen->push_back(line);
            if (match(line)) {
                if (found) *found = line;
                return true;
            }
        }
    }

    // Reads until a line starts with `prefix`.
    bool expect_prefix(std::string_view prefix, std::string* found = nullptr, int timeout_ms = DEFAULT_TIMEOUT_MS,
                       std::vector<std::string>* seen = nullptr) {
        return read_until([&](const std::string& l) { return l.rfind(prefix, 0) == 0; }, found, timeout_ms, seen);
    }

    // Reads until the line equals `text` exactly.
    bool expect_line(std::string_view text, int timeout_ms = DEFAULT_TIMEOUT_MS,
                     std::vector<std::string>* seen = nullptr) {
        return read_until([&](const std::string& l) { return l == text; }, nullptr, timeout_ms, seen);
    }

    // Every line that arrives within `quiet_ms` of the previous one.
    std::vector<std::string> drain(int quiet_ms = 200) {
        std::vector<std::string> lines;
        std::string line;
        while (read_line(line, quiet_ms)) lines.push_back(line);
        return lines;
    }

    // Waits for the engine to exit; its exit status, 128 + signal when a signal ended it, or -1
    // when it still runs after `timeout_ms` (it is killed then).
    int wait_exit(int timeout_ms = DEFAULT_TIMEOUT_MS) {
        if (pid_ <= 0) return status_;
        auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
        for (;;) {
            int raw = 0;
            pid_t r = waitpid(pid_, &raw, WNOHANG);
            if (r == pid_) {
                finish(raw);
                return status_;
            }
            if (r < 0 && errno != EINTR) return -1;
            if (Clock::now() >= deadline) {
                kill_now();
                return -1;
            }
            // Keep reading so an engine blocked on a full output pipe can still exit.
            if (!fill(Clock::now() + std::chrono::milliseconds(10))) usleep(1000);
        }
    }

    // Ends the engine at once.
    void kill_now() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            int raw = 0;
            while (waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
            }
            finish(raw);
        }
        close_fds();
    }

    bool running() const { return pid_ > 0; }
    // Takes the reports of lines that break the protocol instead of `protocol_fault_handler`.
    void on_protocol_fault(std::function<void(const std::string&)> handler) { fault_handler_ = std::move(handler); }
    // The reads so far that found the engine's output ending inside a line.
    int torn_reads() const { return torn_reads_; }
    // Everything sent ("> ") and read ("< ") so far, for failure messages.
    const std::string& transcript() const { return transcript_; }

private:
    // Reads what is available into the buffer; false on time-out or end of output.
    bool fill(Clock::time_point deadline) {
        if (out_fd_ < 0) return false;
        for (;;) {
            int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
            if (left < 0) left = 0;
            pollfd pfd{out_fd_, POLLIN, 0};
            int r = poll(&pfd, 1, left);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) return false;
            char chunk[4096];
            ssize_t n = read(out_fd_, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            // A read that took all there was and ended inside a line: the engine wrote a line in
            // pieces, and a reader that keeps no partial line between reads sees a broken line.
            if (size_t(n) < sizeof chunk && chunk[n - 1] != '\n') ++torn_reads_;
            buffer_.append(chunk, size_t(n));
            check_new_lines();
            return true;
        }
    }

    void check_new_lines() {
        for (size_t nl; (nl = buffer_.find('\n', checked_to_)) != std::string::npos; checked_to_ = nl + 1) {
            if (!checked_) continue;
            std::string line = buffer_.substr(checked_to_, nl - checked_to_);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            std::string why = lines_.fault(line);
            if (why.empty()) continue;
            std::string report = "the engine printed \"" + line + "\": " + why + "\nafter:\n" +
                                 (transcript_.size() > 4000 ? transcript_.substr(transcript_.size() - 4000)
                                                            : transcript_);
            if (fault_handler_)
                fault_handler_(report);
            else if (protocol_fault_handler)
                protocol_fault_handler(report);
        }
    }

    // What the engine printed and no test read, checked before the pipe closes.
    void read_rest() {
        while (fill(Clock::now())) {
        }
    }

    void finish(int raw) {
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : -1;
        pid_ = -1;
    }

    void close_fds() {
        close_input();
        read_rest();
        if (out_fd_ >= 0) close(out_fd_);
        out_fd_ = -1;
    }

    pid_t pid_ = -1;
    int in_fd_ = -1;
    int out_fd_ = -1;
    int status_ = -1;
    std::string buffer_;
    size_t checked_to_ = 0;  // buffer_ holds checked lines up to here
    int torn_reads_ = 0;
    std::string transcript_;
    bool checked_;
    ProtocolLineCheck lines_;
    std::function<void(const std::string&)> fault_handler_;
};
