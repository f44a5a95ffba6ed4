// Move ordering: the capture and quiet words, the hash and killer classes, killer updates per
// ply, picking the highest word, and the principal-variation pass.
#include <gtest/gtest.h>

#include <vector>

#include "board/makemove.h"
#include "eval/pawns.h"
#include "search/hash.h"
#include "search/ordering.h"
#include "search/output.h"
#include "search/position_fixture.h"
#include "search/threads.h"

namespace {

// Checks how moves are ranked before the search tries them, by comparing the ordering word kept in
// a move's score with one worked out by hand. The tests put a short move list at a ply record,
// then let score_moves give the first words, flag_ordering set hash, killer and
// principal-variation bits in them, or pick_next_move take the entries in order. Killers and the
// followed variation belong to this_thread and are indexed by ply + 1, so they outlast a test, and
// the fixture clears the killers before each one. The last test covers the pass that rewrites
// words from the children's hash table scores.
Bitboard squares(std::initializer_list<const char*> names) {
    Bitboard b = 0;
    for (const char* n : names) b |= Bitboard(1) << square_of(n);
    return b;
}
// The piece argument can also be a special-move code plus the colour, such as MV_PROMOTE + WHITE
// or MV_CASTLE + WHITE, and captured can be EP_CAPTURE plus a colour. Zero means no capture or no
// promotion.
Move mv(const char* from, const char* to, int piece, int captured = 0, int promo = 0) {
    return make_move_word(square_of(from), square_of(to), piece, captured, promo);
}

constexpr int WP = piece_code(PAWN, WHITE), BP = piece_code(PAWN, BLACK);
constexpr int WN = piece_code(KNIGHT, WHITE), BN = piece_code(KNIGHT, BLACK);
constexpr int WR = piece_code(ROOK, WHITE), BR = piece_code(ROOK, BLACK);
constexpr int WQ = piece_code(QUEEN, WHITE), BQ = piece_code(QUEEN, BLACK);

// Adds to the shared position a pawn entry that the tests fill by hand, so quiet words can be
// checked against chosen pawn attacks instead of those of a real pawn structure.
class OrderingTest : public PositionTest {
protected:
    void SetUp() override {
        mvv_table_init();
        killers_clear();
        search_stats_clear();
        pawns = PawnEntry{};
    }
    // A move list of the given words at ply record p.
    static void list_at(PlyState& p, const std::vector<MoveEntry>& moves) {
        // Each ply gets its own 64 entries of the move stack, so lists at different plies stay
        // apart while they hold at most 64 moves. A list has no stored length: the next record's
        // move_list marks its end, so p must not be the last ply record.
        p.move_list = pos->move_stack + 64 * ply_index(*pos, p);
        for (size_t i = 0; i < moves.size(); ++i) p.move_list[i] = moves[i];
        (&p + 1)->move_list = p.move_list + moves.size();
    }
    uint32_t score_one(PlyState& p, Move move) {
        list_at(p, {{move, 0}});
        score_moves(*pos, p, &pawns);
        // The score field is signed while the ordering words are unsigned, hence the casts here
        // and wherever a word goes into a MoveEntry.
        return uint32_t(p.move_list[0].score);
    }
    PawnEntry pawns;
};

// The offset inside a capture class centres on 2000 and moves with the difference between victim
// and attacker: a pawn taking a queen gives 2000 + 875, a queen taking a pawn 2000 - 875, and
// knight for knight exactly 2000. When the attacker is worth more than the victim, the defence
// decides: a rook taking a loose knight gets the plain ORD_SEE_WIN, but with a pawn guarding the
// knight it gets ORD_BAD_CAPTURE + 1825.
TEST_F(OrderingTest, CaptureWords) {
    struct Case {
        const char* what;
        const char* fen;
        Move move;
        uint32_t word;
    } cases[] = {
        {"pawn takes queen", "4k3/8/8/3q4/4P3/8/8/4K3 w - - 0 1", mv("e4", "d5", WP, BQ), ORD_WIN_CAPTURE + 2875},
        {"queen takes a defended pawn", "4k3/8/2p5/3p4/8/8/3Q4/4K3 w - - 0 1", mv("d2", "d5", WQ, BP),
         ORD_BAD_CAPTURE + 1125},
        {"rook takes an undefended knight", "4k3/8/8/3n4/8/8/8/3RK3 w - - 0 1", mv("d1", "d5", WR, BN), ORD_SEE_WIN},
        {"knight takes a defended knight", "4k3/8/2p5/3n4/8/4N3/8/4K3 w - - 0 1", mv("e3", "d5", WN, BN),
         ORD_EVEN_CAPTURE + 2000},
        {"rook takes a knight defended by a pawn", "4k3/8/2p5/3n4/8/8/8/3RK3 w - - 0 1", mv("d1", "d5", WR, BN),
         ORD_BAD_CAPTURE + 1825},
        {"capturing promotion counts as a capture", "3rk3/4P3/8/8/8/8/8/4K3 w - - 0 1",
         mv("e7", "d8", MV_PROMOTE + WHITE, BR, PROMO_KNIGHT), ORD_WIN_CAPTURE + 2500},
        {"en passant is even", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", mv("e5", "d6", WP, EP_CAPTURE + WHITE),
         ORD_EVEN_CAPTURE + 2000},
        {"black rook takes a white knight", "3rk3/8/8/3N4/8/8/8/4K3 b - - 0 1", mv("d8", "d5", BR, WN), ORD_SEE_WIN},
    };
    for (const Case& c : cases) EXPECT_EQ(score_one(set(c.fen), c.move), c.word) << c.what;
}

// A quiet word starts from 1000, gains 50 if the piece leaves a square attacked by an enemy pawn
// and loses 100 if it enters one, so attacked to attacked gives 950. Added to that is the target
// square shifted right by three less the origin shifted right by four: e5 to e6 is 44 >> 3 = 5
// less 36 >> 4 = 2. Black gets 7 minus that difference, so g8 to f6 adds 7 - (5 - 3) = 5.
TEST_F(OrderingTest, QuietWords) {
    struct Case {
        const char* what;
        int side;
        Move move;
        Bitboard enemy_pawn_attacks;
        uint32_t word;
    } cases[] = {
        {"knight, safe to safe", WHITE, mv("g1", "f3", WN), 0, ORD_QUIET + 1000 + 2},
        {"knight flees a pawn", WHITE, mv("g1", "f3", WN), squares({"g1"}), ORD_QUIET + 1050 + 2},
        {"knight, attacked to attacked", WHITE, mv("g1", "f3", WN), squares({"g1", "f3"}), ORD_QUIET + 950 + 2},
        {"knight into a pawn's attack", WHITE, mv("g1", "f3", WN), squares({"f3"}), ORD_QUIET + 900 + 2},
        {"a pawn ignores the pawns", WHITE, mv("e2", "e4", WP), squares({"e2", "e4"}), ORD_QUIET + 1000 + 3},
        {"origin halves by four bits", WHITE, mv("e5", "e6", WP), 0, ORD_QUIET + 1000 + 5 - 2},
        {"a retreat lowers the word", WHITE, mv("a8", "a1", WR), 0, ORD_QUIET + 1000 - 3},
        {"castling", WHITE, mv("e1", "g1", MV_CASTLE + WHITE), squares({"g1"}), ORD_QUIET + 900},
        {"black knight", BLACK, mv("g8", "f6", BN), squares({"f6"}), ORD_QUIET + 900 + 7 - (5 - 3)},
        {"black pawn", BLACK, mv("e7", "e5", BP), 0, ORD_QUIET + 1000 + 7 - (4 - 3)},
        {"white push to the seventh", WHITE, mv("e6", "e7", WP), 0, ORD_PROMO_SEVENTH},
        {"black push to its seventh", BLACK, mv("d3", "d2", BP), 0, ORD_PROMO_SEVENTH},
        {"queen promotion", WHITE, mv("e7", "e8", MV_PROMOTE + WHITE, 0, PROMO_QUEEN), 0, ORD_QUEEN_PROMO},
        {"rook promotion", WHITE, mv("e7", "e8", MV_PROMOTE + WHITE, 0, PROMO_ROOK), 0, ORD_PROMO_SEVENTH + 99},
        {"bishop promotion", BLACK, mv("e2", "e1", MV_PROMOTE + BLACK, 0, PROMO_BISHOP), 0, ORD_PROMO_SEVENTH + 98},
        {"knight promotion", WHITE, mv("e7", "e8", MV_PROMOTE + WHITE, 0, PROMO_KNIGHT), 0, ORD_PROMO_SEVENTH + 97},
    };
    // No position is set up here: the expected words follow from the move, the side to move and
    // the two pawn attack maps alone.
    PlyState& p = pos->ply[0];
    for (const Case& c : cases) {
        p.side = c.side;
        p.xside = c.side ^ 1;
        pawns.side[c.side].pawn_attack_map = ~Bitboard(0);  // our own pawns never count
        pawns.side[c.side ^ 1].pawn_attack_map = c.enemy_pawn_attacks;
        EXPECT_EQ(score_one(p, c.move), c.word) << c.what;
    }
}

TEST_F(OrderingTest, FlagsAddHashAndKillerBitsToTheScoredWords) {
    PlyState& p = pos->ply[3];
    // Small numbers stand for moves here, since flagging only has to compare move words for
    // equality.
    const Move plain = 101, hash_and_killer = 102, capture = 103, old_killer = 104, mate_killer = 105;
    const uint32_t capture_word = ORD_WIN_CAPTURE + 2875;
    list_at(p, {{plain, 1000},
                {hash_and_killer, 1001},
                {capture, int32_t(capture_word)},
                {old_killer, 1003},
                {mate_killer, 1004}});
    // The tables are indexed by ply + 1, so the record at ply 3 reads row 4, and its two-plies-up
    // killers are in row 2.
    this_thread->killers[3 + 1][0] = {capture, 0};
    this_thread->killers[3 + 1][1] = {hash_and_killer, 0};
    this_thread->mate_killers[3 + 1][1] = {mate_killer, 0};
    // Two plies up; the mate killer matches there too, but the first matching test wins.
    this_thread->killers[1 + 1][0] = {mate_killer, 0};
    this_thread->killers[1 + 1][1] = {old_killer, 0};
    flag_ordering(*pos, p, hash_and_killer, false);
    const MoveEntry* e = p.move_list;
    EXPECT_EQ(uint32_t(e[0].score), 1000u);
    // The marks are combined by OR, not added: the low bits of 1001 | 3 give 1003, not 1004. A
    // move can carry the hash and the killer mark together.
    EXPECT_EQ(uint32_t(e[1].score), 1001u | ORD_HASH | ORD_KILLER | 3);
    EXPECT_EQ(uint32_t(e[2].score), capture_word | ORD_KILLER | 3);
    EXPECT_EQ(uint32_t(e[3].score), 1003u | ORD_KILLER | 1);
    EXPECT_EQ(uint32_t(e[4].score), 1004u | ORD_KILLER | 5);
    // Four of the five entries match a killer, and the mate killer counts once although it is
    // found in two tables.
    EXPECT_EQ(this_thread->stats.killer_flags, 4);
}

TEST_F(OrderingTest, PrincipalVariationMoveIsFlaggedOnceAndOnlyAtPrincipalVariationNodes) {
    PlyState& p = pos->ply[2];
    list_at(p, {{201, 5}, {202, 6}});
    // Row 3 belongs to ply 2. The first call, for a node outside the principal variation, must
    // leave both the word and this entry alone, or the later call at a principal-variation node
    // would find nothing to flag.
    this_thread->pv_follow[3] = {202, 0};
    flag_ordering(*pos, p, NO_MOVE, false);
    EXPECT_EQ(uint32_t(p.move_list[1].score), 6u);
    EXPECT_EQ(this_thread->pv_follow[3].move, 202u);
    flag_ordering(*pos, p, NO_MOVE, true);
    EXPECT_EQ(uint32_t(p.move_list[1].score), 6u | ORD_PV);
    EXPECT_EQ(this_thread->pv_follow[3].move, NO_MOVE);
    // Rebuilding the list resets the word to 6. The entry was emptied when its move was flagged,
    // so a second pass over the same ply adds no mark.
    list_at(p, {{201, 5}, {202, 6}});
    flag_ordering(*pos, p, NO_MOVE, true);
    EXPECT_EQ(uint32_t(p.move_list[1].score), 6u);
}

TEST_F(OrderingTest, KillerUpdatesShiftTheSlots) {
    const MoveEntry quiet1{301, int32_t(ORD_QUIET + 1000)}, quiet2{302, int32_t(ORD_QUIET + 990)};
    killer_update(3, quiet1, 50);
    killer_update(3, quiet2, 50);
    // Storing the move that is already in the first slot must change nothing; shifting again would
    // fill both slots with 302 and lose 301.
    killer_update(3, quiet2, 50);
    EXPECT_EQ(this_thread->killers[4][0].move, 302u);
    EXPECT_EQ(this_thread->killers[4][0].score, quiet2.score);
    EXPECT_EQ(this_thread->killers[4][1].move, 301u);

    // Moves that already rank high by their class are not kept as killers, and the hash mark must
    // not hide a winning capture underneath it.
    for (uint32_t word : {ORD_WIN_CAPTURE + 10, ORD_EVEN_CAPTURE + 2000, ORD_QUEEN_PROMO, ORD_SEE_WIN,
                          ORD_HASH | (ORD_WIN_CAPTURE + 5)}) {
        killer_update(3, {303, int32_t(word)}, 50);
        EXPECT_EQ(this_thread->killers[4][0].move, 302u) << std::hex << word;
    }
    // A losing capture ranks low by itself, so it is stored like a quiet move and pushes 302 into
    // the second slot.
    killer_update(3, {304, int32_t(ORD_BAD_CAPTURE + 1125)}, 50);
    EXPECT_EQ(this_thread->killers[4][0].move, 304u);
    EXPECT_EQ(this_thread->killers[4][1].move, 302u);

    // Mate scores go to the mate killers whatever the move.
    killer_update(3, {305, int32_t(ORD_WIN_CAPTURE + 10)}, 32000);
    EXPECT_EQ(this_thread->mate_killers[4][0].move, 305u);
    EXPECT_EQ(this_thread->killers[4][0].move, 304u);
}

TEST_F(OrderingTest, AKillerOfPly3GetsThreeThereAndOneTwoPliesDown) {
    // Stored in row 4, the move is found by ply 3 as its own killer and by ply 5 as the killer of
    // two plies up.
    killer_update(3, {401, int32_t(ORD_QUIET + 1000)}, 50);
    for (int ply : {3, 5}) {
        PlyState& p = pos->ply[ply];
        list_at(p, {{401, int32_t(ORD_QUIET + 1000)}});
        flag_ordering(*pos, p, NO_MOVE, false);
        EXPECT_EQ(uint32_t(p.move_list[0].score), ORD_QUIET + 1000 + (ORD_KILLER | (ply == 3 ? 3 : 1))) << ply;
    }
}

TEST_F(OrderingTest, NodesClearTheKillersFourPliesDown) {
    killer_update(7, {501, 0}, 50);
    killer_update(7, {502, 0}, 32500);
    killer_update(6, {503, 0}, 50);
    // Called for ply 3, this clears ply 7, which is row 8, in both tables. Row 7, belonging to ply
    // 6, has to survive.
    killers_clear_below(3);
    EXPECT_EQ(this_thread->killers[8][0].move, NO_MOVE);
    EXPECT_EQ(this_thread->mate_killers[8][0].move, NO_MOVE);
    EXPECT_EQ(this_thread->killers[7][0].move, 503u);
    killers_clear_below(MAX_PLY - 1);  // nothing below the last record
}

TEST_F(OrderingTest, PickTakesTheHighestWordEarliestFirst) {
    MoveEntry list[] = {{1, 5}, {2, int32_t(ORD_HASH)}, {3, 9}, {4, int32_t(ORD_HASH)}, {5, 0}};
    std::vector<Move> order;
    // Each call has to bring the chosen entry to the front of the remaining range, because next
    // then moves on by one and would otherwise meet the same move again. Moves 2 and 4 tie, and
    // the earlier one comes first.
    for (MoveEntry* next = list; next < list + 5; ++next) order.push_back(pick_next_move(next, list + 5)->move);
    EXPECT_EQ(order, (std::vector<Move>{2, 4, 3, 1, 5}));
}

TEST_F(OrderingTest, PrincipalVariationPassReordersByTheChildrensTableScores) {
    ASSERT_TRUE(hash_alloc(1));
    PlyState& p = set("4k3/8/8/8/8/8/3P4/R3K3 w - - 0 1");
    p.depth = 3;  // too shallow for ordering searches
    const Move check = mv("a1", "a8", WR), push = mv("d2", "d3", WP), killer = mv("d2", "d4", WP),
               unknown = mv("a1", "a5", WR), hashed = mv("e1", "f1", piece_code(KING, WHITE));
    list_at(p, {{check, int32_t(ORD_QUIET + 1000)},
                {push, int32_t(ORD_QUIET + 1001)},
                {killer, int32_t(ORD_KILLER | 3)},
                {unknown, int32_t(ORD_PROMO_SEVENTH)},
                {hashed, int32_t(ORD_HASH | (ORD_QUIET + 1000))}});
    // Stores a score in the table for the position after the move, as seen by the side to move
    // there, then takes the move back. The scores lie inside the window of -100 to 100 passed
    // along with them.
    const auto remember = [&](Move move, int score) {
        make_move(*pos, p, move);
        PlyState& child = pos->ply[1];
        child.depth = 1;
        hash_store(child, 1, NO_MOVE, score, -100, 100);
        unmake_move(*pos, p, move);
    };
    remember(check, 10);
    remember(push, -30);
    remember(killer, 5);
    remember(hashed, 50);
    const uint64_t key = p.key;
    order_pv_node(*pos, p, -100, 100);
    // The pass rewrites words but leaves the entries in place, so the indexes still follow the
    // list above. A child's score is negated for the parent: -30 after the push becomes 40000 +
    // 30, and the checking move loses a further 5. The hash move keeps its word even though its
    // child has a stored score.
    const MoveEntry* e = p.move_list;
    EXPECT_EQ(uint32_t(e[0].score), ORD_QUIET + 40000 - 10 - 5);  // gives check
    EXPECT_EQ(uint32_t(e[1].score), ORD_QUIET + 40000 + 30);
    EXPECT_EQ(uint32_t(e[2].score), ORD_QUIET + 40000 - 5);  // a bare killer class is lowered
    EXPECT_EQ(uint32_t(e[3].score), ORD_PROMO_SEVENTH);      // no hit, no search at this depth
    EXPECT_EQ(uint32_t(e[4].score), ORD_HASH | (ORD_QUIET + 1000));
    // The pass plays moves to reach the children's table entries, so the root key shows that they
    // were taken back.
    EXPECT_EQ(p.key, key);
}

}  // namespace
