// Probing the Gaviota endgame tablebases through their library: opening a folder's tables and
// scoring a position of few men from them.
#include "eval/egbb.h"

#include <cstdio>

#include "base/output.h"
#include "board/attacks.h"

#ifdef VELKOR_HAVE_GAVIOTA
#include <gtb-probe.h>
#endif

bool egbb_loaded = false;
char egbb_dir[EGBB_DIR_MAX + 1];

#ifdef VELKOR_HAVE_GAVIOTA

namespace {

// Men besides the kings that a probe passes at most.
constexpr int PROBE_MEN = 3;
// The order in which the men are listed: White's first, pawns to queens.
constexpr int PROBE_COLOURS[] = {WHITE, BLACK};
constexpr int PROBE_ORDER[] = {PAWN, KNIGHT, BISHOP, ROOK, QUEEN};

const char** tb_paths = nullptr;

// Debian keeps each compression scheme in its own subfolder; scheme 4 is the default one.
constexpr const char* SCHEME_FOLDER = "gtb4/";

// `tb_paths` doubles as the open mark: null means there is nothing to close, so a first load can
// call this too.
void gaviota_close() {
    if (!tb_paths) return;
    tbcache_done();
    tb_done();
    tb_paths = tbpaths_done(tb_paths);
}

// Any earlier session is closed first. The path list comes before the tables and the cache, and
// dir must end in '/' because the subfolder is appended directly.
void gaviota_open(const char* dir) {
    gaviota_close();
    char sub[EGBB_DIR_MAX + 8];
    std::snprintf(sub, sizeof sub, "%s%s", dir, SCHEME_FOLDER);
    tb_paths = tbpaths_init();
    // Adding a path can move the list, so the returned pointer has to replace the old one.
    tb_paths = tbpaths_add(tb_paths, dir);
    tb_paths = tbpaths_add(tb_paths, sub);
    output_diag("Endgame tablebases: Gaviota probe, win/draw/loss with distance to mate");
    output_diag("Loading egbbs....");
    tb_init(0, tb_CP4, tb_paths);
    tbcache_init(EGBB_CACHE_BYTES, 50);
    TB_STATS stats{};
    tbstats_get(&stats);
    // The cache holds blocks of 32 KB.
    const size_t bytes = stats.wdl_cachesize + stats.dtm_cachesize;
    // Shifting by 20 gives megabytes and by 15 gives 32 KB blocks: 4194304 bytes would print as 4
    // and 128.
    output_diag("Cache Size = %d Mb (%d entries)", int(bytes >> 20), int(bytes >> 15));
    if (tb_availability() != 0)
        output_diag("Egbbs loaded !");
    else
        output_diag("no endgame tablebases found in %s", dir);
}

// Gaviota's piece numbers by our piece type.
constexpr unsigned char gaviota_piece[6] = {tb_KING, tb_QUEEN, tb_ROOK, tb_BISHOP, tb_KNIGHT, tb_PAWN};

int probe(const PlyState& p, const unsigned* white_sq, const unsigned char* white_pc, const unsigned* black_sq,
          const unsigned char* black_pc) {
    unsigned info = tb_UNKNOWN, plies = 0;
    // An `ep_sq` of 0 means no en-passant square, but 0 is a1 to the library, so it is translated.
    const unsigned ep = p.ep_sq ? p.ep_sq : unsigned(tb_NOSQUARE);
    const unsigned stm = p.side == WHITE ? tb_WHITE_TO_MOVE : tb_BLACK_TO_MOVE;
    if (!tb_probe_hard(stm, ep, tb_NOCASTLE, white_sq, black_sq, white_pc, black_pc, &info, &plies)) return EGBB_NONE;
    if (info == tb_DRAW) return 0;
    if (info != tb_WMATE && info != tb_BMATE) return EGBB_NONE;
    const bool side_wins = (info == tb_WMATE) == (p.side == WHITE);
    // A shorter mate scores higher: a win in 9 plies gives 29991, and the losing side sees -29991.
    const int score = EGBB_WIN - int(plies);
    return side_wins ? score : -score;
}

}  // namespace

#endif

// The flag drops first, so a load that is switched off or has no directory leaves probing
// disabled.
void eg_bitbases_load(bool use, const char* dir) {
    egbb_loaded = false;
    if (!use || !dir[0]) return;
    std::snprintf(egbb_dir, sizeof egbb_dir, "%s/", dir);
#ifdef VELKOR_HAVE_GAVIOTA
    output_diag("# before load_egbb_5men (%s)", egbb_dir);
    gaviota_open(egbb_dir);
    output_diag("# after load_egbb_5men");
    egbb_loaded = true;
#else
    output_diag("no endgame bitbases: this build has no tablebase probe");
#endif
}

int egbb_probe(Position& pos, PlyState& p) {
#ifdef VELKOR_HAVE_GAVIOTA
    // The library must not be probed before a load; the tables know no castling rights.
    if (!egbb_loaded || p.castle) return EGBB_NONE;
    // Room for the king, PROBE_MEN others and the closing marker, even if one side owns them all.
    unsigned squares[2][PROBE_MEN + 2];
    unsigned char pieces[2][PROBE_MEN + 2];
    int n[2] = {1, 1};
    int men = 0;
    for (int colour : PROBE_COLOURS) {
        squares[colour][0] = pos.king_sq[colour];
        pieces[colour][0] = tb_KING;
        for (int type : PROBE_ORDER)
            for (Bitboard b = pos.bb[piece_code(type, colour)]; b; b &= b - 1) {
                // The count runs over both colours, so a fourth man besides the kings ends the
                // probe before the arrays could overflow.
                if (++men > PROBE_MEN) return EGBB_NONE;
                squares[colour][n[colour]] = unsigned(lsb(b));
                pieces[colour][n[colour]++] = gaviota_piece[type];
            }
        // The library takes no lengths; each list ends at this marker.
        squares[colour][n[colour]] = tb_NOSQUARE;
        pieces[colour][n[colour]] = tb_NOPIECE;
    }
    const int score = probe(p, squares[WHITE], pieces[WHITE], squares[BLACK], pieces[BLACK]);
    if (score != EGBB_NONE) ++pos.sc.tb_hits;
    return score;
#else
    (void)pos;
    (void)p;
    return EGBB_NONE;
#endif
}
