#!/usr/bin/env python3
"""Balanced openings for matches: random legal playouts from the start position, kept when
Stockfish scores the result within a margin at a short depth.

    tools/openings.py [count] [plies] [margin_cp] [seed] > openings.epd
"""
import random
import subprocess
import sys


class Stockfish:
    def __init__(self, path="stockfish"):
        self.proc = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
        self.send("uci")
        self.until(lambda line: line == "uciok")

    def send(self, line):
        self.proc.stdin.write(line + "\n")

    def until(self, done):
        lines = []
        while True:
            line = self.proc.stdout.readline().strip()
            lines.append(line)
            if done(line):
                return lines

    def legal_moves(self, moves):
        self.send("position startpos moves " + " ".join(moves))
        self.send("go perft 1")
        lines = self.until(lambda line: line.startswith("Nodes searched"))
        return [line.split(":")[0] for line in lines if ":" in line and not line.startswith("Nodes")]

    def fen(self, moves):
        self.send("position startpos moves " + " ".join(moves))
        self.send("d")
        lines = self.until(lambda line: line.startswith("Checkers"))
        return next(line[5:] for line in lines if line.startswith("Fen: "))

    def score(self, moves, depth):
        self.send("position startpos moves " + " ".join(moves))
        self.send(f"go depth {depth}")
        lines = self.until(lambda line: line.startswith("bestmove"))
        info = [line.split() for line in lines if " score " in line]
        words = info[-1]
        at = words.index("score")
        return None if words[at + 1] == "mate" else int(words[at + 2])


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 200
    plies = int(sys.argv[2]) if len(sys.argv) > 2 else 8
    margin = int(sys.argv[3]) if len(sys.argv) > 3 else 60
    rng = random.Random(int(sys.argv[4]) if len(sys.argv) > 4 else 27)
    engine = Stockfish()
    seen = set()
    while len(seen) < count:
        moves = []
        for _ in range(plies):
            legal = engine.legal_moves(moves)
            if not legal:
                break
            moves.append(rng.choice(legal))
        if len(moves) < plies or not engine.legal_moves(moves):
            continue
        score = engine.score(moves, 12)
        if score is None or abs(score) > margin:
            continue
        # The last two fields of a FEN (clocks) are not part of an EPD line.
        epd = " ".join(engine.fen(moves).split()[:4])
        if epd not in seen:
            seen.add(epd)
            print(epd, flush=True)


if __name__ == "__main__":
    main()
