// The helper threads of Lazy SMP: making them, starting and stopping them with each search,
// and summing their nodes and tablebase hits.
#include "search/threads.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "eval/tables.h"
#include "search/modern.h"

SearchThread engine_search_thread;
constinit thread_local SearchThread* this_thread = &engine_search_thread;

namespace {

constexpr int MIN_THREADS_MAX = 64;

struct Helper {
    SearchThread record;
    EvalTables eval;
    Position pos;
    bool clear_tables;  // set by a "clear hash" since this helper's last search
};

struct Pool {
    std::mutex lock;
    std::condition_variable wake;
    std::condition_variable parked;
    // Made once and never freed: parked helpers live as long as the process.
    std::vector<Helper*> helpers;
    uint64_t generation = 0;  // one step per started search
    int active = 0;           // helpers of the current or last search
    int running = 0;          // helpers still searching
    std::atomic<bool> stop{false};
};

Pool& pool() {
    // Never deleted, so no destructor at exit takes the lock and condition variables from helpers
    // still waiting on them.
    static Pool* const p = new Pool;
    return *p;
}

void helper_main(Helper* h, int index) {
    this_thread = &h->record;
    eval_tables = &h->eval;
    Pool& p = pool();
    uint64_t seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> hold(p.lock);
            p.wake.wait(hold, [&] { return p.generation != seen; });
            seen = p.generation;
            // A helper made when the generation is already 5 passes the wait at once, but its
            // index is not below the previous search's active count, so it waits for 6.
            if (index >= p.active) continue;
        }
        search_iterate_helper(h->pos, index);
        std::lock_guard<std::mutex> hold(p.lock);
        if (--p.running == 0) p.parked.notify_all();
    }
}

// Makes helpers until there are count of them; stops early when memory or a thread is refused.
void make_helpers(int count) {
    Pool& p = pool();
    while (int(p.helpers.size()) < count) {
        Helper* h = new (std::nothrow) Helper();
        if (!h) return;
        h->record.helper = true;
        if (!pawn_table_alloc(h->eval, engine_eval_tables.pawn_bytes)) {
            delete h;
            return;
        }
        try {
            std::thread(helper_main, h, int(p.helpers.size())).detach();
        } catch (const std::system_error&) {
            // No thread took this helper over, so it and its pawn table are still owned here.
            delete[] h->eval.pawn_table;
            delete h;
            return;
        }
        p.helpers.push_back(h);
    }
}

}  // namespace

int search_threads_max() {
    // 8 hardware threads give 64, 512 give 256, and an unknown number, reported as 0, gives 64.
    return std::clamp(int(std::thread::hardware_concurrency()), MIN_THREADS_MAX, MAX_SEARCH_THREADS);
}

void helpers_start(const Position& pos, int count) {
    Pool& p = pool();
    count = std::clamp(count, 0, MAX_SEARCH_THREADS - 1);
    // Nothing to change: searches of independent games on several threads (the data
    // generation's) pass here without touching the pool.
    if (count == 0 && p.active == 0) return;
    make_helpers(count);
    count = std::min(count, int(p.helpers.size()));
    std::lock_guard<std::mutex> hold(p.lock);
    p.active = p.running = count;
    if (count == 0) return;
    p.stop.store(false, std::memory_order_relaxed);
    for (int i = 0; i < count; ++i) {
        Helper& h = *p.helpers[i];
        copy_position(h.pos, pos);
        h.record.nodes.store(0, std::memory_order_relaxed);
        h.record.tb_hits.store(0, std::memory_order_relaxed);
        if (h.clear_tables) {
            pawn_table_clear(h.eval);
            eval_cache_clear(h.eval);
            modern_forget(h.record);
            h.clear_tables = false;
        }
    }
    ++p.generation;
    p.wake.notify_all();
}

void helpers_stop() {
    Pool& p = pool();
    p.stop.store(true, std::memory_order_relaxed);
    std::unique_lock<std::mutex> hold(p.lock);
    p.parked.wait(hold, [&] { return p.running == 0; });
}

bool helpers_stopping() { return pool().stop.load(std::memory_order_relaxed); }

int helpers_active() { return pool().active; }

const SearchThread& helper_record(int i) { return pool().helpers[i]->record; }

uint64_t helper_nodes() {
    Pool& p = pool();
    uint64_t sum = 0;
    // Helpers beyond the active ones still hold counts from earlier searches, so they are left
    // out.
    for (int i = 0; i < p.active; ++i) sum += p.helpers[i]->record.nodes.load(std::memory_order_relaxed);
    return sum;
}

uint64_t helper_tb_hits() {
    Pool& p = pool();
    uint64_t sum = 0;
    for (int i = 0; i < p.active; ++i) sum += p.helpers[i]->record.tb_hits.load(std::memory_order_relaxed);
    return sum;
}

uint64_t all_threads_nodes() { return engine_search_thread.nodes.load(std::memory_order_relaxed) + helper_nodes(); }

void helpers_clear_tables() {
    // Only marks them: helpers_start does the clearing, and a helper it leaves parked keeps its
    // mark.
    for (Helper* h : pool().helpers) h->clear_tables = true;
}
