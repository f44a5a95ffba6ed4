// The Syzygy tables in the search: at the root they pick the moves worth searching and the
// score to report; inside the tree a probe after a capture or a pawn move settles a node.
#pragma once

#include "board/position.h"
#include "search/search.h"

// The root's result by the tables, found once per think on the engine thread before any helper
// starts, and read by all of them.
struct TablebaseRoot {
    bool active;  // the tables know the root: only `moves` are searched
    int score;    // the root's score for the side to move: a tablebase win, 0 or a loss
    int count;
    Move moves[MAX_ROOT_MOVES];
};
extern TablebaseRoot tablebase_root;

// Ranks the root's legal moves (list to end) by the result they keep, with the fifty-move rule
// if the think asks for it, then for a win by the distance to the next capture or pawn move, so
// that every move makes progress; only the `allowed` moves may be chosen. Without tables for
// the root, the root is left to the search.
void tablebase_rank_root(Position& pos, const MoveEntry* list, const MoveEntry* end, const Move* allowed,
                         int allowed_count);
// Whether the root search takes up m.
bool tablebase_root_move(Move m);
// A root move's score: the tables' result, unless the search has seen a mate.
int tablebase_root_score(int searched);

// A win a node's probe found, or a loss: the node's best score is held at least at `floor`,
// at most at `ceiling`.
struct TablebaseBounds {
    int floor = -INFINITY_SCORE;
    int ceiling = INFINITY_SCORE;
};
// The win/draw/loss probe of a node within the think's probe limit and depth: true, with the
// score to return, when the result settles the node (and then the table keeps it); otherwise a
// win or a loss outside the window narrows `bounds`.
bool tablebase_probe_node(Position& pos, PlyState& p, int ply, int alpha, int beta, int& score,
                          TablebaseBounds& bounds);
