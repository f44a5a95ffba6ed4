// The limits of a chosen strength and the choice among the lines searched under them.
#include "search/level.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {
// The limits follow one knob, from 0 (the weakest search) to KNOB_FULL (the full engine):
// every KNOB_PER_DEPTH one iteration more and every KNOB_PER_DOUBLING twice the nodes, from
// NODES_AT_ZERO; the margin of the choice narrows from MARGIN_AT_ZERO to none at KNOB_EXACT,
// slowly at first (by the cube of the distance), so that chance weakens the lowest settings
// most and the node budget the upper ones.
constexpr int KNOB_FULL = 2400;
constexpr int KNOB_EXACT = 1500;
constexpr int KNOB_PER_DEPTH = 125;
constexpr double KNOB_PER_DOUBLING = 250;
constexpr double NODES_AT_ZERO = 1000;
constexpr double MARGIN_AT_ZERO = 300;
constexpr int MARGIN_PER_TEMPERATURE = 3;
// With a margin, LEAST_LINES and one more for every MARGIN_PER_LINE of it; without, the one
// line that is played.
constexpr int MARGIN_PER_LINE = 20;
constexpr int LEAST_LINES = 4;

// The scale, as measured in games (docs/strength.md): the Elo at settings of the knob, both
// rising. Between them the knob follows the Elo in a straight line.
struct ScalePoint {
    int elo;
    int knob;
};
constexpr ScalePoint SCALE[] = {{ELO_MIN, 450}, {1230, 600},  {1600, 800},  {1750, 1000}, {1920, 1200},
                                {2150, 1400},   {2250, 1600}, {2420, 1800}, {2620, 2100}, {ELO_MAX, KNOB_FULL}};
static_assert(SCALE[0].elo == ELO_MIN && SCALE[std::size(SCALE) - 1].elo == ELO_MAX);

int knob_of(int elo) {
    if (elo <= ELO_MIN) return SCALE[0].knob;
    int i = 1;
    while (i + 1 < int(std::size(SCALE)) && SCALE[i].elo < elo) ++i;
    const ScalePoint& a = SCALE[i - 1];
    const ScalePoint& b = SCALE[i];
    return a.knob + (std::min(elo, b.elo) - a.elo) * (b.knob - a.knob) / (b.elo - a.elo);
}
}  // namespace

LevelLimits level_limits(int elo) {
    const int knob = knob_of(elo);
    if (knob >= KNOB_FULL) return {0, 0, 1, 0, 1};
    const int margin = int(MARGIN_AT_ZERO * std::pow(std::max(KNOB_EXACT - knob, 0) / double(KNOB_EXACT), 3));
    return {1 + knob / KNOB_PER_DEPTH, uint64_t(NODES_AT_ZERO * std::exp2(knob / KNOB_PER_DOUBLING)),
            margin > 0 ? std::min(LEAST_LINES + margin / MARGIN_PER_LINE, MULTI_PV_MAX) : 1, margin,
            margin / MARGIN_PER_TEMPERATURE + 1};
}

int level_choose(const LevelLines& lines, const LevelLimits& limits, uint64_t random) {
    const int best = lines.line[0].score;
    if (best >= MATE_BOUND || limits.margin <= 0) return 0;
    double weight[MULTI_PV_MAX], total = 0;
    int n = 0;
    for (; n < lines.count && lines.line[n].score >= best - limits.margin; ++n) {
        weight[n] = std::exp(double(lines.line[n].score - best) / limits.temperature);
        total += weight[n];
    }
    // 53 random bits: a point in [0, total).
    double point = double(random >> 11) / double(uint64_t(1) << 53) * total;
    for (int i = 0; i < n; ++i) {
        if (point < weight[i]) return i;
        point -= weight[i];
    }
    return n - 1;
}

uint64_t level_mix(uint64_t x) {
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}
