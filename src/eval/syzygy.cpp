// Probing the Syzygy tablebases through Fathom: loading the folders, the win/draw/loss probe of
// the search and the ranking of the root's moves.
#include "eval/syzygy.h"

#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>

#include "base/output.h"
#include "board/attacks.h"

#ifdef VELKOR_HAVE_FATHOM
#include <dlfcn.h>
#include <tbprobe.h>
#endif

// Connects the engine to Fathom's tablebase probes. syzygy_load hands the folders to Fathom and
// sets syzygy_men, which syzygy_covers checks before either probe goes ahead. Both probes turn the
// position into a FathomBoard and call the library under fathom_lock. In a build without Fathom
// syzygy_men stays 0 and both probes report failure.
int syzygy_men = 0;

namespace {

std::mutex fathom_lock;
std::string loaded_path;

// A folder the tables cannot come from is named, so that a mistyped path shows.
void report_folder(const std::string& folder) {
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        output_diag("no Syzygy folder %s", folder.c_str());
        return;
    }
    // If the folder cannot be opened, the iterator equals the end and the folder is reported as
    // having no tables. One file with either ending, in lower case, is enough to stay silent.
    for (const auto& file : std::filesystem::directory_iterator(folder, error)) {
        const std::string ending = file.path().extension().string();
        if (ending == ".rtbw" || ending == ".rtbz") return;
    }
    output_diag("no Syzygy tables in %s", folder.c_str());
}

// Empty parts are skipped, so "a::b" reports on a and b only, and a trailing colon does no harm.
void report_folders(const std::string& path) {
    size_t start = 0;
    for (;;) {
        const size_t colon = path.find(':', start);
        const std::string folder = path.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (!folder.empty()) report_folder(folder);
        if (colon == std::string::npos) return;
        start = colon + 1;
    }
}

#ifdef VELKOR_HAVE_FATHOM

struct FathomBoard {
    uint64_t white, black, kings, queens, rooks, bishops, knights, pawns;
    unsigned ep;
    bool white_to_move;
};

Bitboard both(const Position& pos, int type) {
    return pos.bb[piece_code(type, WHITE)] | pos.bb[piece_code(type, BLACK)];
}

FathomBoard fathom_board(const Position& pos, const PlyState& p) {
    // The values are matched to FathomBoard's fields by position, so both orders must change
    // together.
    return {pos.bb[BB_WHITE],  pos.bb[BB_BLACK],  both(pos, KING), both(pos, QUEEN), both(pos, ROOK),
            both(pos, BISHOP), both(pos, KNIGHT), both(pos, PAWN), p.ep_sq,          p.side == WHITE};
}

// Debian's Gaviota library exports a tb_init of its own, which the dynamic linker may bind in
// place of Fathom's: Fathom's is looked up in Fathom's own library.
using FathomInit = bool (*)(const char*);
// Finds the library file that holds a Fathom function, then takes a handle to that loaded copy;
// RTLD_NOLOAD keeps dlopen from loading another. Null when any step fails, which syzygy_load
// reports.
FathomInit fathom_init() {
    void* const probe = dlsym(RTLD_DEFAULT, "tb_probe_wdl_impl");
    Dl_info info{};
    if (!probe || !dladdr(probe, &info) || !info.dli_fname) return nullptr;
    void* const library = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
    return library ? reinterpret_cast<FathomInit>(dlsym(library, "tb_init")) : nullptr;
}

// Fathom numbers promotions from 1 (queen) in the order of the move word's promotion field.
unsigned fathom_promotion(Move m) { return is_promotion(m) ? unsigned(move_promo(m)) + 1 : TB_PROMOTES_NONE; }

#endif

}  // namespace

void syzygy_load(const char* path) {
    const std::string wanted = path;
    if (wanted == loaded_path) return;
    // Stored before loading, so a path that fails is not tried again until a different one has
    // been given.
    loaded_path = wanted;
    syzygy_men = 0;
    // syzygy_men is already 0 here, which is what stops the probes; Fathom is not called.
    if (wanted.empty()) return;
    report_folders(wanted);
#ifdef VELKOR_HAVE_FATHOM
    std::lock_guard<std::mutex> hold(fathom_lock);
    // Looked up on the first load that gets here and then kept, a null result included.
    static const FathomInit init = fathom_init();
    if (!init || !init(wanted.c_str())) {
        output_diag("the Syzygy tables of %s could not be loaded", wanted.c_str());
        return;
    }
    // tb_init can succeed without finding a table; TB_LARGEST is then 0 and probing stays off.
    syzygy_men = int(TB_LARGEST);
    if (syzygy_men > 0) output_diag("Syzygy tables of up to %d men", syzygy_men);
#else
    output_diag("no Syzygy tablebases: this build has no Fathom library");
#endif
}

// The men counted include kings and pawns. Syzygy tables hold no positions with castling rights,
// so any right rules the probe out.
bool syzygy_covers(const Position& pos, const PlyState& p) {
    return syzygy_men > 0 && !p.castle && popcount(pos.bb[BB_OCCUPIED]) <= syzygy_men;
}

int syzygy_probe_wdl(const Position& pos, const PlyState& p) {
#ifdef VELKOR_HAVE_FATHOM
    if (p.fifty != 0 || !syzygy_covers(pos, p)) return SYZYGY_FAILED;
    const FathomBoard b = fathom_board(pos, p);
    std::lock_guard<std::mutex> hold(fathom_lock);
    // The two zeros are the fifty-move count and the castling rights, both known to be 0 after the
    // test above.
    const unsigned wdl = tb_probe_wdl(b.white, b.black, b.kings, b.queens, b.rooks, b.bishops, b.knights, b.pawns, 0,
                                      0, b.ep, b.white_to_move);
    // Fathom's results run from 0 for a loss to 4 for a win, like the SYZYGY constants, so a cast
    // is enough.
    return wdl == TB_RESULT_FAILED ? SYZYGY_FAILED : int(wdl);
#else
    (void)pos;
    (void)p;
    return SYZYGY_FAILED;
#endif
}

bool syzygy_probe_moves(Position& pos, PlyState& p, const MoveEntry* list, const MoveEntry* end, SyzygyMove* out) {
#ifdef VELKOR_HAVE_FATHOM
    if (list == end || !syzygy_covers(pos, p)) return false;
    const FathomBoard b = fathom_board(pos, p);
    unsigned results[TB_MAX_MOVES];
    unsigned root;
    {
        // The lock is held for the library call alone; the matching below reads only the local
        // results.
        std::lock_guard<std::mutex> hold(fathom_lock);
        root = tb_probe_root(b.white, b.black, b.kings, b.queens, b.rooks, b.bishops, b.knights, b.pawns,
                             unsigned(p.fifty), 0, b.ep, b.white_to_move, results);
    }
    if (root == TB_RESULT_FAILED) return false;
    for (const MoveEntry* e = list; e < end; ++e) {
        const Move m = e->move;
        SyzygyMove& sm = out[e - list];
        sm = {m, SYZYGY_FAILED, 0};
        // Fathom's moves come in its own order, so each is found by from square, to square and
        // promotion. TB_RESULT_FAILED ends the list.
        for (int i = 0; i < TB_MAX_MOVES && results[i] != TB_RESULT_FAILED; ++i)
            if (TB_GET_FROM(results[i]) == unsigned(move_from(m)) && TB_GET_TO(results[i]) == unsigned(move_to(m)) &&
                TB_GET_PROMOTES(results[i]) == fathom_promotion(m)) {
                sm.wdl = int(TB_GET_WDL(results[i]));
                sm.dtz = int(TB_GET_DTZ(results[i]));
                break;
            }
        // A move without a result fails the whole probe, so out may be partly written and is
        // usable only after true.
        if (sm.wdl == SYZYGY_FAILED) return false;
    }
    return true;
#else
    (void)pos;
    (void)p;
    (void)list;
    (void)end;
    (void)out;
    return false;
#endif
}
