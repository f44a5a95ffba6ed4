#!/usr/bin/python3
"""Training data from games in PGN, as OpenBench's data-generation workers upload them (fastchess
writes the engine's score and depth after each move, "{+0.35/12 0.123s, n=1757}", the result in
the tags): one line per position, "FEN | score | result", the format of `velkor datagen`.

    tools/pgn2data.py GAMES.pgn [MORE.pgn ...] --out DATA.txt [--engine PATH]

The score is the mover's, turned to White's view in centipawns; the result is 1.0, 0.5 or 0.0
for White. Left out, as datagen leaves them out: a position whose side to move is in check, one
whose move played captures or promotes, one without a score (a book move) or with a mate score
(or a tablebase win beyond any evaluation), and every position of a game without a result.
Text beside the score in a comment (what an engine adds with "info string pgncomment") is
ignored. The chess is the engine's: `velkor "pgnpositions FILE"` replays the games and says of
each position whether it is in check and whether the move captures or promotes.
The engine is --engine, else $VELKOR_ENGINE, else build/release/velkor of this checkout.

As a module: convert(pgn_path, out_path) writes one file and returns how many positions it wrote.
"""
import os
import re
import subprocess
import sys

RESULTS = {"1-0": "1.0", "1/2-1/2": "0.5", "0-1": "0.0"}
# The engine's tablebase wins score 31766 less the distance; no evaluation comes near.
LARGEST_SCORE = 30000
# "+0.35/12", "-1.20/7", "0.00/64" or a mate, "+M3/12", "-M5/20": the first in the comment.
SCORE = re.compile(r"(?:^|[\s,{])([+-]?)(M?)(\d+(?:\.\d+)?)/\d+")


def default_engine():
    return os.environ.get("VELKOR_ENGINE") or os.path.join(
        os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "build", "release", "velkor")


def mover_score(comment):
    """The centipawns of the mover's score in a move's comment; None without one or for a mate."""
    found = SCORE.search(comment)
    if not found or found.group(2):
        return None
    pawns = float(found.group(3))
    centipawns = int(round(pawns * 100))
    if abs(centipawns) > LARGEST_SCORE:
        return None
    return -centipawns if found.group(1) == "-" else centipawns


def positions(pgn_path, engine=None):
    """(fen, white_score, result) of every position of the file's games that the data keeps."""
    command = [engine or default_engine(), "pgnpositions " + pgn_path]
    with subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, text=True) as process:
        errors = []
        for line in process.stdout:
            words = line.rstrip("\n").split(" ", 12)
            if line.startswith("Error ("):
                errors.append(line.strip())
            if words[0] != "pgnposition" or len(words) < 12:
                continue
            result, in_check, noisy = words[2], words[3], words[4]
            fen = " ".join(words[6:12])
            score = mover_score(words[12] if len(words) > 12 else "")
            if result not in RESULTS or in_check == "1" or noisy == "1" or score is None:
                continue
            yield fen, score if words[7] == "w" else -score, RESULTS[result]
    if process.returncode != 0:
        raise RuntimeError("%s failed (exit status %d): %s" % (" ".join(command), process.returncode,
                                                                "; ".join(errors) or "no error line"))


def convert(pgn_path, out_path, engine=None, append=False):
    """Writes the positions of the games in pgn_path to out_path; the number written."""
    count = 0
    with open(out_path, "a" if append else "w") as out:
        for fen, score, result in positions(pgn_path, engine):
            out.write("%s | %d | %s\n" % (fen, score, result))
            count += 1
    return count


def main(argv):
    args, out, engine = [], None, None
    i = 0
    while i < len(argv):
        if argv[i] in ("--out", "--engine") and i + 1 < len(argv):
            if argv[i] == "--out":
                out = argv[i + 1]
            else:
                engine = argv[i + 1]
            i += 2
        else:
            args.append(argv[i])
            i += 1
    if not args or not out:
        print(__doc__.strip().split("\n\n")[1], file=sys.stderr)
        return 2
    total = 0
    for n, path in enumerate(args):
        try:
            written = convert(path, out, engine, append=n > 0)
        except (OSError, RuntimeError) as fault:
            print("pgn2data: %s" % fault, file=sys.stderr)
            return 1
        print("%s: %d positions" % (path, written), file=sys.stderr)
        total += written
    print("%d positions in %s" % (total, out), file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
