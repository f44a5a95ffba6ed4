// Self-play for training data: reading the command's word pairs, the random openings, the games
// with their adjudication and filters, and the threads that write them to one file.
#include "frame/datagen.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "base/output.h"
#include "board/fen.h"
#include "board/movegen.h"
#include "board/movetext.h"
#include "eval/network.h"
#include "eval/tables.h"
#include "frame/openings.h"
#include "frame/options.h"
#include "frame/think.h"
#include "search/hash.h"
#include "search/modern.h"
#include "search/output.h"
#include "search/search.h"
#include "search/threads.h"
#include "search/timeman.h"

namespace {

// A random opening is kept when a short search scores it within a few pawns.
constexpr uint64_t OPENING_CHECK_NODES = 1000;
constexpr int OPENING_SCORE_LIMIT = 300;
// Both sides' searches agreeing this long on at least this score for the same side win the game.
constexpr int WIN_SCORE = 1000;
constexpr int WIN_PLIES = 8;
// A game this long that both sides score this close to level for this long is drawn.
constexpr int DRAW_FROM_PLY = 80;
constexpr int DRAW_SCORE = 10;
constexpr int DRAW_PLIES = 12;
// Games that reach this length are drawn; it stays well inside the game record.
constexpr int MAX_GAME_PLIES = 600;
static_assert(MAX_GAME_PLIES < GAME_MAX_MOVES);
// The per-move time that never runs out: the node budget ends every search.
constexpr int MOVE_TIME_MS = 100000000;
constexpr int HASH_MEGABYTES_PER_THREAD = 16;
constexpr int PROGRESS_MS = 5000;
constexpr int WAIT_MS = 100;

// A searched position of the game, kept until the game's result is known.
struct Kept {
    char fen[FEN_MAX + 1];
    int white_score;
};

// What one thread searches with: a record, evaluation tables and a position of its own.
struct Worker {
    SearchThread record;
    EvalTables eval;
    Position pos;
};

struct Shared {
    Shared(const DatagenSettings& s, const Position& p, std::FILE* f) : settings(s), start(p), file(f) {}
    const DatagenSettings& settings;
    // The start position with the evaluation to use, set up once: set_position is not thread-safe.
    const Position& start;
    std::FILE* file;
    std::mutex lock;
    std::atomic<uint64_t> written{0};
    std::atomic<uint64_t> games{0};
    std::atomic<int> running{0};
};

// The Modern search at a node budget; its score is the side to move's.
int search_nodes(Position& pos, uint64_t nodes) {
    pos.search_mode = SEARCH_TIMED;
    pos.sc.style = STYLE_MODERN;
    pos.sc.node_limit = nodes;
    search_prepare(pos);
    search_iterate(pos, 1);
    return pos.sc.root_score;
}

// Random legal plies from the start; false when the game ends on the way or the opening is lopsided.
bool random_opening(Position& pos, Random& random) {
    if (!play_random_plies(pos, random, DATAGEN_RANDOM_PLIES)) return false;
    if (pos.ply[0].check || draw_reason(pos)) return false;
    PlyState& root = pos.ply[0];
    if (generate_all(pos, root) == root.move_list) return false;
    return std::abs(search_nodes(pos, OPENING_CHECK_NODES)) <= OPENING_SCORE_LIMIT;
}

// One game from a random opening; the result from White's view in half points (0, 1 or 2).
int play_game(Worker& w, const Shared& shared, Random& random, std::vector<Kept>& kept) {
    Position& pos = w.pos;
    do {
        copy_position(pos, shared.start);
        set_move_time(pos, MOVE_TIME_MS);
    } while (!random_opening(pos, random));
    modern_forget(w.record);
    kept.clear();
    int win_streak = 0, draw_streak = 0;
    for (;;) {
        PlyState& root = pos.ply[0];
        const bool white = root.side == WHITE;
        if (generate_all(pos, root) == root.move_list) return root.check ? (white ? 0 : 2) : 1;
        if (draw_reason(pos) || pos.game.count >= MAX_GAME_PLIES) return 1;
        const int score = search_nodes(pos, shared.settings.nodes);
        if (root.pv_length == 0) return 1;
        const Move best = root.pv[0].move;
        const int white_score = white ? score : -score;
        if (!root.check && !is_capture(best) && !is_promotion(best) && std::abs(score) < TB_WIN_BOUND) {
            Kept& k = kept.emplace_back();
            write_fen(pos, root, k.fen);
            k.white_score = white_score;
        }
        // A streak of large scores continues only while they favour the same side.
        const int sign = white_score >= WIN_SCORE ? 1 : white_score <= -WIN_SCORE ? -1 : 0;
        win_streak = sign == 0 ? 0 : win_streak * sign > 0 ? win_streak + sign : sign;
        if (std::abs(win_streak) >= WIN_PLIES) return win_streak > 0 ? 2 : 0;
        draw_streak = pos.game.count >= DRAW_FROM_PLY && std::abs(white_score) <= DRAW_SCORE ? draw_streak + 1 : 0;
        if (draw_streak >= DRAW_PLIES) return 1;
        advance_root(pos, {best, 0});  // the search's own move, legal, and the game stays within the record
    }
}

// Appends a game's positions, no more than the run still wants; the file is flushed after
// every game, so that a reader can use what is written so far.
void write_game(Shared& shared, const std::vector<Kept>& kept, int half_points) {
    static constexpr const char* RESULT_TEXT[] = {"0.0", "0.5", "1.0"};
    std::lock_guard<std::mutex> hold(shared.lock);
    const uint64_t target = shared.settings.positions;
    uint64_t written = shared.written.load(std::memory_order_relaxed);
    for (const Kept& k : kept) {
        if (written >= target) break;
        std::fprintf(shared.file, "%s | %d | %s\n", k.fen, k.white_score, RESULT_TEXT[half_points]);
        ++written;
    }
    std::fflush(shared.file);
    shared.written.store(written, std::memory_order_relaxed);
    shared.games.fetch_add(1, std::memory_order_relaxed);
}

void worker_main(Shared& shared, Worker& w, uint64_t seed) {
    this_thread = &w.record;
    eval_tables = &w.eval;
    Random random{seed};
    std::vector<Kept> kept;
    while (shared.written.load(std::memory_order_relaxed) < shared.settings.positions) {
        const int result = play_game(w, shared, random, kept);
        write_game(shared, kept, result);
    }
    shared.running.fetch_sub(1, std::memory_order_relaxed);
}

void print_progress(const Shared& shared, uint32_t start, const char* head) {
    const uint64_t written = shared.written.load(std::memory_order_relaxed);
    const uint32_t ms = std::max<uint32_t>(ticks_since(start), 1);
    std::fprintf(stderr, "%s: %" PRIu64 " positions, %" PRIu64 " games, %" PRIu64 " positions/s\n", head, written,
                 shared.games.load(std::memory_order_relaxed), written * 1000 / ms);
}

// A value copied into a field of `size` bytes; false when it does not fit.
bool copy_value(const char* value, char* out, size_t size) {
    if (std::strlen(value) >= size) return false;
    std::strcpy(out, value);
    return true;
}

// A decimal count and nothing after it.
bool read_count(const char* value, uint64_t& out) {
    if (*value < '0' || *value > '9') return false;
    char* end = nullptr;
    out = std::strtoull(value, &end, 10);
    return *end == 0;
}

uint64_t clock_seed() { return uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()); }

}  // namespace

bool is_datagen_word(const char* word) {
    for (const char* key : {"out", "positions", "nodes", "threads", "seed", "evaluation", "evalfile"})
        if (std::strcmp(word, key) == 0) return true;
    return false;
}

bool read_datagen_words(char* const* words, int count, DatagenSettings& d) {
    d = DatagenSettings{};
    d.nodes = DATAGEN_DEFAULT_NODES;
    d.threads = 1;
    d.evaluation = -1;
    bool out = false, positions = false;
    if (count % 2 == 0) return false;
    for (int i = 1; i + 1 < count; i += 2) {
        const char* key = words[i];
        const char* value = words[i + 1];
        uint64_t n = 0;
        if (std::strcmp(key, "out") == 0) {
            if (!copy_value(value, d.out, sizeof d.out) || !*value) return false;
            out = true;
        } else if (std::strcmp(key, "evaluation") == 0) {
            d.evaluation = option_combo_choice(opt_evaluation, value);
            if (d.evaluation < 0) return false;
        } else if (std::strcmp(key, "evalfile") == 0) {
            if (!copy_value(value, d.eval_file, sizeof d.eval_file)) return false;
            d.eval_file_given = true;
        } else if (is_datagen_word(key)) {
            if (!read_count(value, n)) return false;
            if (key[0] == 'p') {
                d.positions = n;
                positions = true;
            } else if (key[0] == 'n') {
                if (n == 0) return false;
                d.nodes = n;
            } else if (key[0] == 't') {
                if (n == 0 || n > uint64_t(MAX_DATAGEN_THREADS)) return false;
                d.threads = int32_t(n);
            } else {
                d.seed = n;
                d.seeded = true;
            }
        } else {
            return false;
        }
    }
    return out && positions;
}

bool run_datagen(const DatagenSettings& settings) {
    if (settings.evaluation >= 0) option_set_combo(opt_evaluation, settings.evaluation);
    // A net that cannot be loaded makes no data: the games would be another net's.
    if (settings.eval_file_given) {
        option_set_string(opt_eval_file, settings.eval_file);
        option_take_changed(opt_eval_file);
        if (!network_load(settings.eval_file)) return false;
    }
    std::FILE* file = std::fopen(settings.out, "a");
    if (!file) {
        std::fprintf(stderr, "datagen: cannot open %s for appending\n", settings.out);
        return false;
    }
    const uint64_t seed = settings.seeded ? settings.seed : clock_seed();
    const int threads = std::clamp(int(settings.threads), 1, MAX_DATAGEN_THREADS);

    // The games print nothing and take no commands; they share one fresh table, as helpers do.
    // Traces (the search's statistics and time planning) go out under UCI only after "debug on".
    const ReportSink sink = report_sink;
    void (*const take_commands)(Position&) = search_take_commands;
    const int protocol = protocol_state.load();
    const bool debug = debug_enabled.load();
    protocol_state = PROTOCOL_UCI;
    debug_enabled = false;
    report_sink = silent_report_sink;
    search_take_commands = [](Position&) {};
    hash_alloc(std::min(threads, HASH_MAX_MEGABYTES / HASH_MEGABYTES_PER_THREAD) * HASH_MEGABYTES_PER_THREAD);
    search_forget();

    auto start = std::make_unique<Position>();
    set_position(*start, START_FEN);
    apply_network_options(*start);
    std::fprintf(stderr,
                 "datagen: %" PRIu64 " positions to %s, %" PRIu64 " nodes a move, %d threads, seed %" PRIu64
                 ", evaluation %s\n",
                 settings.positions, settings.out, settings.nodes, threads, seed,
                 start->sc.evaluation == EVALUATION_NETWORK ? "Network" : "Classic");
    Shared shared{settings, *start, file};
    std::vector<std::unique_ptr<Worker>> workers;
    std::vector<std::thread> running;
    const uint32_t started = ticks();
    for (int i = 0; i < threads; ++i) {
        auto w = std::make_unique<Worker>();
        if (!pawn_table_alloc(w->eval, engine_eval_tables.pawn_bytes)) break;
        shared.running.fetch_add(1, std::memory_order_relaxed);
        // Each thread's games follow from the seed and the thread's number alone.
        running.emplace_back(worker_main, std::ref(shared), std::ref(*w), Random{seed + uint64_t(i)}.next());
        workers.push_back(std::move(w));
    }
    uint32_t last = started;
    while (shared.running.load(std::memory_order_relaxed) > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(WAIT_MS));
        if (ticks_since(last) >= uint32_t(PROGRESS_MS)) {
            last = ticks();
            print_progress(shared, started, "datagen");
        }
    }
    for (std::thread& t : running) t.join();
    print_progress(shared, started, "datagen done");
    std::fclose(file);
    for (auto& w : workers) {
        delete[] w->eval.pawn_table;
        net_stack_release(w->eval.net);
    }

    report_sink = sink;
    protocol_state = protocol;
    debug_enabled = debug;
    search_take_commands = take_commands;
    option_set_spin(opt_hash, option_spin(opt_hash));
    return true;
}
