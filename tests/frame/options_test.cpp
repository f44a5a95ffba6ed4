/*
 * Checks the engine's options: their fixed order and lookup by name, how text from an interface
 * becomes a stored value, and the changed mark that a reader takes and clears. Tests of the
 * setters work on copies of the global options, so the globals keep their starting values. The
 * last test writes the globals themselves from a second thread and does not restore them, so a
 * test that needs the starting hash size or book name has to run before it. Notes to the user are
 * read from captured standard output, with protocol_state switched for that time and put back
 * afterwards.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <iterator>
#include <string>
#include <thread>

#include "base/output.h"
#include "board/position.h"
#include "frame/options.h"
#include "search/hash.h"

namespace {
TEST(Options, ListHoldsTheAnnouncedOptionsInOrder) {
    option_list_fill();
    // The second fill must not add the options again: the list is still expected to hold the 23
    // names below.
    option_list_fill();
    const char* names[] = {"Hash",
                           "OwnBook",
                           "UCI_ShowCurrLine",
                           "UCI_ShowRefutations",
                           "UCI_LimitStrength",
                           "UCI_Elo",
                           "UCI_AnalyseMode",
                           "BookName",
                           "egbb_dir",
                           "Use Scorpio bitbases",
                           "Ponder",
                           "UCI_Chess960",
                           "Threads",
                           "Move Overhead",
                           "MultiPV",
                           "Clear Hash",
                           "SyzygyPath",
                           "SyzygyProbeDepth",
                           "Syzygy50MoveRule",
                           "SyzygyProbeLimit",
                           "Search",
                           "Evaluation",
                           "EvalFile"};
    // Stops the test on a wrong size, because the loop would otherwise read past the end of names.
    ASSERT_EQ(option_list_size, int(std::size(names)));
    for (int i = 0; i < option_list_size; ++i) EXPECT_STREQ(option_list[i]->name, names[i]);
    EXPECT_GE(opt_threads.spin_max, 64);
    // Lookup ignores case and returns the global option itself, not a copy. The whole name must
    // match, so "Hash " with its trailing space finds nothing.
    EXPECT_EQ(option_find("use scorpio BITBASES"), &opt_use_bitbases);
    EXPECT_EQ(option_find("NalimovCache"), nullptr);
    EXPECT_EQ(option_find("Hash "), nullptr);
}

TEST(Options, SettersStoreValidValuesAndAlwaysMarkChanged) {
    EngineOption hash = opt_hash;
    // Clears a mark the copy may have brought along, so the next take can only report the setter
    // under test.
    option_take_changed(hash);
    // The number setter refuses a value above the maximum and keeps 32, yet marks the option
    // changed. Taking the mark clears it, so the second take is false.
    option_set_spin(hash, HASH_MAX_MEGABYTES + 1);
    EXPECT_EQ(option_spin(hash), 32);
    EXPECT_TRUE(option_take_changed(hash));
    EXPECT_FALSE(option_take_changed(hash));
    // From an interface's text, a value out of range takes the nearer bound and text that is
    // no number keeps the value, each with a note.
    const int protocol = protocol_state;
    protocol_state = PROTOCOL_XBOARD2;
    testing::internal::CaptureStdout();
    // The order matters, as each text acts on the value left by the one before: "abc" keeps the 8
    // that "7" was raised to. The 14-digit number does not fit 32 bits and must still end at the
    // upper bound instead of wrapping. 1024 is in range and gives no note.
    for (const auto& [text, value] : {std::pair{"1024", 1024}, std::pair{"7", 8}, std::pair{"abc", 8},
                                      std::pair{"99999999999999", HASH_MAX_MEGABYTES}, std::pair{"-3", 8}}) {
        option_set_text(hash, text);
        EXPECT_EQ(option_spin(hash), value) << text;
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "# Hash 7 is outside 8..33554432: taking 8\n"
              "# Hash takes a number, not 'abc': keeping 8\n"
              "# Hash 99999999999999 is outside 8..33554432: taking 33554432\n"
              "# Hash -3 is outside 8..33554432: taking 8\n");
    protocol_state = protocol;
    EXPECT_TRUE(option_take_changed(hash));

    EngineOption own = opt_own_book;
    option_set_text(own, "FALSE");
    EXPECT_FALSE(option_check(own));
    option_set_text(own, "TrUe");
    EXPECT_TRUE(option_check(own));
    // Starts from true on purpose: a word other than "true" switches a check off, where a spin or
    // combo would keep its value.
    option_set_text(own, "yes");
    EXPECT_FALSE(option_check(own));

    EngineOption book = opt_book_name;
    EXPECT_STREQ(book.string_value, "test.pbk");
    // 300 characters are cut to OPTION_STRING_MAX without an error; the buffer below has one more
    // for the terminator.
    option_set_text(book, std::string(300, 'b').c_str());
    char out[OPTION_STRING_MAX + 1];
    option_string(book, out);
    EXPECT_EQ(std::string(out), std::string(OPTION_STRING_MAX, 'b'));
    EXPECT_TRUE(option_take_changed(book));
}

// A combo takes one of its choices, written in any case; anything else keeps the choice it
// has and says so, as a spin does with a word.
TEST(Options, ComboTakesOneOfItsChoices) {
    EngineOption search = opt_search;
    EXPECT_EQ(option_combo(search), STYLE_CLASSIC);
    // Finds a choice without storing it. The whole text must match apart from case, so a trailing
    // space or an empty text gives -1.
    EXPECT_EQ(option_combo_choice(search, "MODERN"), STYLE_MODERN);
    EXPECT_EQ(option_combo_choice(search, "classic"), STYLE_CLASSIC);
    EXPECT_EQ(option_combo_choice(search, "Modern "), -1);
    EXPECT_EQ(option_combo_choice(search, ""), -1);
    const int protocol = protocol_state;
    protocol_state = PROTOCOL_XBOARD2;
    testing::internal::CaptureStdout();
    // "modern" comes first so that the refused texts have a value other than the starting one to
    // keep.
    for (const auto& [text, value] : {std::pair{"modern", STYLE_MODERN}, std::pair{"Fast", STYLE_MODERN},
                                      std::pair{"", STYLE_MODERN}, std::pair{"CLASSIC", STYLE_CLASSIC}}) {
        // Clears the mark of the round before, so the check below proves that this text set it,
        // even a refused one.
        option_take_changed(search);
        option_set_text(search, text);
        EXPECT_EQ(option_combo(search), value) << text;
        EXPECT_TRUE(option_take_changed(search)) << text;
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "# Search takes Classic or Modern, not 'Fast': keeping Modern\n"
              "# Search takes Classic or Modern, not '': keeping Modern\n");
    protocol_state = protocol;
    // Indexes just below and just above the two choices; both leave Classic in place.
    for (int32_t outside : {-1, 2}) {
        option_set_combo(search, outside);
        EXPECT_EQ(option_combo(search), STYLE_CLASSIC) << outside;
    }
    option_set_combo(search, STYLE_MODERN);
    EXPECT_EQ(option_combo(search), STYLE_MODERN);
    // The global still has its starting choice, which shows that the copy shares no value with it.
    EXPECT_EQ(option_combo(opt_search), STYLE_CLASSIC);
}

// "setoption" writes on one thread while a think reads and clears on the other.
TEST(Options, WritesAndReadsFromTwoThreadsStayWhole) {
    EngineOption& book = opt_book_name;
    // Different letters and lengths make a torn read visible: a mix of the two texts equals
    // neither of them.
    std::string a(200, 'a'), b(100, 'b');
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 20000; ++i) {
            option_set_string(book, (i & 1 ? a : b).c_str());
            option_set_spin(opt_hash, 8 + (i & 1));
        }
        done = true;
    });
    int changes = 0;
    while (!done) {
        char out[OPTION_STRING_MAX + 1];
        option_string(book, out);
        // The starting name is allowed as well, since the reader may get here before the first
        // write.
        ASSERT_TRUE(out == a || out == b || std::strcmp(out, "test.pbk") == 0) << out;
        EngineOption copy = option_snapshot(book);
        ASSERT_TRUE(copy.string_value == a || copy.string_value == b ||
                    std::strcmp(copy.string_value, "test.pbk") == 0);
        // Clears the mark while the writer may be setting it. The value read next is 8 or 9 from
        // the writer, or the starting 32.
        changes += option_take_changed(opt_hash);
        int hash = option_spin(opt_hash);
        ASSERT_TRUE(hash == 8 || hash == 9 || hash == 32);
    }
    writer.join();
    // With the writer joined nothing can set the mark again, so one take must leave it cleared.
    option_take_changed(opt_hash);
    EXPECT_FALSE(option_take_changed(opt_hash));
}
}  // namespace
