/*
 * Runs one traced evaluation of a position and prints where its score comes from, seen from
 * White's side. eval_breakdown has to fill the trace first; the printing functions only read it.
 * The trace keeps its running scores for the side to move, and for_white turns them just before
 * they are shown. A trace with a network score gets a short report, one cut short by an early exit
 * gets two lines, and the rest get the full table of terms, blend and later steps.
 */
#include "eval/breakdown.h"

#include "base/output.h"
#include "eval/network.h"

namespace {

// Indexed by term number, so a new term needs its name at the same place here; a name left out
// would be a null pointer handed to %s.
constexpr const char* term_names[TERM_COUNT] = {
    "material",        "pawn structure", "knights",          "bishops", "rooks",       "queens",
    "kings",           "passed pawns",   "blocked centre",   "space",   "king safety", "minor pieces, few pawns",
    "ahead in pieces", "mobility",       "knight vs bishop",
};
constexpr const char* step_names[STEP_COUNT] = {"blend", "draw rule", "check sequence", "opposite bishops",
                                                "rounding"};
constexpr const char* exit_names[] = {"", "bitbase", "recognizer", "material rule"};
// Follows the numbering of EVAL_LOWER (1) to EVAL_HEURISTIC (4) in endgame.h.
constexpr const char* kind_names[] = {"", "at least", "at most", "exact", "estimate"};

// With Black to move, 35 becomes -35; turning twice gives the first value back.
int for_white(const EvalTrace& t, int score) { return t.side == WHITE ? score : -score; }

// The score for the side to move after each step that applied, the cache last.
int final_score(const EvalTrace& t) {
    if (t.exit != EXIT_NONE) return t.exit_score;
    if (t.cache_hit) return t.cache_score;
    // Each step stores the whole score reached so far, not its own change, so the last step done
    // wins: 40 after the blend and 38 after the rounding give 38.
    int score = 0;
    for (int s = 0; s < STEP_COUNT; ++s)
        if (t.step_done[s]) score = t.step[s];
    return score;
}

void share_row(const char* name, const TermShare& w, const TermShare& b) {
    output_diag("%-24s %6d %6d %6d  %6d %6d %6d  %6d %6d %6d", name, w.mg, w.eg, w.flat, b.mg, b.eg, b.flat,
                w.mg - b.mg, w.eg - b.eg, w.flat - b.flat);
}

// The network's own score and the rule that took its place, if one did.
void print_network(const EvalTrace& t) {
    output_diag("eval network: %d for White, %d for the side to move", for_white(t, t.network_score),
                t.network_score);
    const int score = final_score(t);
    // The draw rule and the cache are named only when their score differs from the network's; an
    // early exit is named even when the scores agree.
    if (t.exit != EXIT_NONE)
        output_diag("eval decided by the %s instead: %d", exit_names[t.exit], for_white(t, t.exit_score));
    else if (t.step_done[STEP_DRAW_RULE] && t.step[STEP_DRAW_RULE] != t.network_score)
        output_diag("eval decided by the %s instead: %d", step_names[STEP_DRAW_RULE],
                    for_white(t, t.step[STEP_DRAW_RULE]));
    else if (t.cache_hit && t.cache_score != t.network_score)
        output_diag("eval decided by the evaluation cache instead: %d", for_white(t, t.cache_score));
    output_diag("eval score: %d for White, %d for the side to move", for_white(t, score), score);
}

}  // namespace

int eval_breakdown(Position& pos, PlyState& p, EvalTrace& trace) {
    p.eval_valid = 0;
    p.eval_busy = 0;
    // The score is kept before the network is asked, so the caller gets the evaluation's own
    // result even when a rule decided it and the network's score is added to the trace afterwards.
    const int score = evaluate_traced(pos, p, trace);
    // A rule that decides comes before the network, which is asked all the same.
    if (pos.sc.evaluation == EVALUATION_NETWORK && !trace.network) trace.add_network(net_evaluate(pos, p));
    return score;
}

int breakdown_white_score(const EvalTrace& trace) { return for_white(trace, final_score(trace)); }

void print_breakdown(const EvalTrace& t) {
    if (t.network) return print_network(t);
    const int score = breakdown_white_score(t);
    if (t.exit != EXIT_NONE) {
        if (t.exit == EXIT_MATERIAL_RULE)
            output_diag("eval %s: %d", exit_names[t.exit], for_white(t, t.exit_score));
        else
            output_diag("eval %s: %d, %s", exit_names[t.exit], for_white(t, t.exit_score), kind_names[t.exit_kind]);
        output_diag("eval score: %d for White, %d for the side to move", score, final_score(t));
        return;
    }
    // "flat" is the part added after the blend, unscaled: material and the pattern terms.
    output_diag("%-24s %20s  %20s  %20s", "eval term", "White: mg eg flat", "Black: mg eg flat", "White - Black");
    for (int term = 0; term < TERM_COUNT; ++term)
        share_row(term_names[term], t.term[term][WHITE], t.term[term][BLACK]);
    share_row("sum", t.sum[WHITE], t.sum[BLACK]);
    const Blend& w = t.blend[WHITE];
    const Blend& b = t.blend[BLACK];
    output_diag("%-24s %6d %6d %6s  %6d %6d", "phase (eighths)", w.phase_mg, w.phase_eg, "", b.phase_mg, b.phase_eg);
    share_row("blended", {w.mg, w.eg, t.sum[WHITE].flat}, {b.mg, b.eg, t.sum[BLACK].flat});
    output_diag("%-24s %20d  %20d  %20d", "total", w.total, b.total, w.total - b.total);
    // From here each row shows the change a step made. A step that was not done repeats the score
    // before it and prints +0.
    int before = for_white(t, t.step[STEP_BLEND]);
    for (int s = STEP_DRAW_RULE; s < STEP_COUNT; ++s) {
        const int after = t.step_done[s] ? for_white(t, t.step[s]) : before;
        // The width 64 is three columns of 20 with two gaps of 2, which puts the change under
        // "White - Black".
        output_diag("%-24s %+64d", step_names[s], after - before);
        before = after;
    }
    output_diag("%-24s %+64d", t.cache_hit ? "evaluation cache: hit" : "evaluation cache: miss", score - before);
    output_diag("eval score: %d for White, %d for the side to move", score, final_score(t));
}
