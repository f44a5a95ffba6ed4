// The auto-reset event and the command channel: one waiter per signal, lines in order and cut
// to the buffer, and a poll that never blocks.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "frame/channel.h"
#include "frame/event.h"

namespace {
TEST(AutoResetEvent, OneSignalLetsOneWaiterPass) {
    AutoResetEvent event;
    EXPECT_FALSE(event.try_wait());
    event.signal();
    event.signal();
    EXPECT_TRUE(event.try_wait());
    EXPECT_FALSE(event.try_wait());
    std::thread waiter([&] { event.wait(); });
    event.signal();
    waiter.join();
    EXPECT_FALSE(event.try_wait());
}

// The engine side of the channel as the dispatchers use it, against a sender on another thread.
TEST(Channel, CarriesLinesInOrderCutToOneLineOfTheBuffersSize) {
    std::vector<std::string> received;
    std::thread engine([&] {
        char line[CHANNEL_SIZE];
        channel_release();
        for (;;) {
            channel_wait(line);
            if (std::string(line) == "repost me") {
                // A deferred line is taken again by the next wait, and the sender still waits.
                channel_repost();
                channel_wait(line);
                received.push_back(std::string("again: ") + line);
                channel_release();
                continue;
            }
            received.push_back(line);
            channel_release();
            channel_release();  // a second release of the same line counts for nothing
            if (received.back() == "stop") return;
        }
    });
    std::vector<std::string> sent;
    for (int i = 0; i < 200; ++i) sent.push_back("line " + std::to_string(i));
    for (const auto& line : sent) engine_send(line.c_str());
    engine_send("first part\nsecond part");
    engine_send(std::string(3000, 'x').c_str());
    engine_send("repost me");
    engine_send("stop");
    engine.join();

    sent.push_back("first part");
    sent.push_back(std::string(CHANNEL_SIZE - 1, 'x'));
    sent.push_back("again: repost me");
    sent.push_back("stop");
    EXPECT_EQ(received, sent);
}

TEST(Channel, PollNeverBlocks) {
    char line[CHANNEL_SIZE];
    EXPECT_FALSE(channel_poll(line));
}
}  // namespace
