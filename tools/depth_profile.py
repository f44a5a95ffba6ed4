#!/usr/bin/env python3
"""Nodes and time to a fixed depth, and the effective branching factor, of UCI engines over a
set of positions (by default the bench positions of src/frame/bench.cpp).

    tools/depth_profile.py --engine build/release/velkor --option Hash=16 --option OwnBook=false \
                           --engine /usr/games/toga2 --option Hash=16 --option OwnBook=false \
                           [--depth 12] [--base 6] [--fens FILE] [--cap 120] [--csv FILE]

Each --option belongs to the --engine before it. For every position an engine gets
`ucinewgame`, `position fen ...` and `go depth D`, one search at a time. The figures at each
depth are the last ones the engine reports while at that depth (several lines a depth, lines
without a depth after the depth's own, all count); the figures of depth D are those of the
whole search. The base depth's figures come from a search of their own to that depth, since
an engine need not report its node count at the moment a depth ends. A search that passes the
cap is stopped and its position left out, as is one that ends short of depth D.
"""
import argparse
import math
import os
import queue
import re
import shlex
import statistics
import subprocess
import sys
import threading
import time

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BENCH_SOURCE = os.path.join(REPO, "src", "frame", "bench.cpp")
ANSWER_SECONDS = 10.0  # for `uciok`, `readyok`, and `bestmove` after `stop`


def bench_positions(path=BENCH_SOURCE):
    with open(path, encoding="utf-8") as source:
        text = source.read()
    table = re.search(r"BENCH_POSITIONS\[\]\s*=\s*\{(.*?)\};", text, re.S)
    if not table:
        sys.exit("no BENCH_POSITIONS table in " + path)
    return re.findall(r'"([^"]+)"', table.group(1))


def file_positions(path):
    """FENs or EPD lines, one a line; an EPD line's operations are dropped."""
    positions = []
    with open(path, encoding="utf-8") as lines:
        for line in lines:
            fields = line.split(";")[0].split()
            if len(fields) < 4 or line.lstrip().startswith("#"):
                continue
            counters = fields[4:6] if len(fields) >= 6 and all(f.isdigit() for f in fields[4:6]) else ["0", "1"]
            positions.append(" ".join(fields[:4] + counters))
    return positions


class Engine:
    """A UCI engine process whose output a thread reads into a queue."""

    def __init__(self, name, command, options):
        self.name, self.command, self.options = name, command, options
        self.start()

    def start(self):
        self.process = subprocess.Popen(shlex.split(self.command), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True, bufsize=1)
        self.lines = queue.Queue()
        threading.Thread(target=self.read, daemon=True).start()
        self.send("uci")
        self.wait_for("uciok", ANSWER_SECONDS)
        for option in self.options:
            name, _, value = option.partition("=")
            self.send("setoption name %s value %s" % (name, value))
        self.ready()

    def read(self):
        for line in self.process.stdout:
            self.lines.put(line.strip())
        self.lines.put(None)

    def send(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()

    def next_line(self, deadline):
        """The next line, or "" when the deadline passes first; None when the engine is gone."""
        try:
            return self.lines.get(timeout=max(0.0, deadline - time.monotonic()))
        except queue.Empty:
            return ""

    def wait_for(self, first_word, seconds):
        deadline = time.monotonic() + seconds
        while True:
            line = self.next_line(deadline)
            if line is None or (line == "" and time.monotonic() >= deadline):
                raise RuntimeError("%s: no %s" % (self.command, first_word))
            if line.split()[:1] == [first_word]:
                return line

    def ready(self):
        self.send("isready")
        self.wait_for("readyok", ANSWER_SECONDS)

    def quit(self):
        try:
            self.send("quit")
            self.process.wait(timeout=ANSWER_SECONDS)
        except (OSError, subprocess.TimeoutExpired):
            self.process.kill()

    def restart(self):
        self.process.kill()
        self.process.wait()
        self.start()


def field(words, name):
    if name in words:
        at = words.index(name)
        if at + 1 < len(words) and words[at + 1].lstrip("-").isdigit():
            return int(words[at + 1])
    return None


def search(engine, fen, depth, cap):
    """Per depth reached, the last (nodes, milliseconds) reported at it, with the whole search's
    figures at the deepest one; None when the cap stopped the search. The engine's own time is
    used where it gives one, else the time since `go`."""
    engine.send("ucinewgame")
    engine.ready()
    engine.send("position fen " + fen)
    engine.send("go depth %d" % depth)
    started = time.monotonic()
    deadline = started + cap
    figures, current = {}, 0
    while True:
        line = engine.next_line(deadline)
        if line is None:
            raise RuntimeError("%s ended during a search" % engine.command)
        if line == "":
            engine.send("stop")
            try:
                engine.wait_for("bestmove", ANSWER_SECONDS)
            except RuntimeError:
                engine.restart()
            return None
        words = line.split()
        if words[:1] == ["bestmove"]:
            break
        if words[:1] != ["info"]:
            continue
        reached = field(words, "depth")
        if reached is not None and reached > current:
            current = reached
        nodes = field(words, "nodes")
        if nodes is not None and current > 0:
            elapsed = field(words, "time")
            figures[current] = (nodes, elapsed if elapsed is not None else round(1000 * (time.monotonic() - started)))
    return figures


def profile(engine, positions, depth, base, cap, report):
    """Per position: (nodes at the base depth, nodes at depth D, ms to depth D, figures per
    depth), or a reason it was left out."""
    results = []
    for index, fen in enumerate(positions):
        deep = search(engine, fen, depth, cap)
        shallow = search(engine, fen, base, cap) if deep and depth in deep else None
        if deep is None:
            results.append("capped")
        elif depth not in deep or not shallow or base not in shallow:
            results.append("short")
        else:
            results.append((shallow[base][0], deep[depth][0], deep[depth][1], deep))
        entry = results[-1]
        if isinstance(entry, str):
            report("%s %2d: %s" % (engine.name, index + 1, entry))
        else:
            report("%s %2d: %d nodes to depth %d, %d to depth %d, %.2f s" %
                   (engine.name, index + 1, entry[0], base, entry[1], depth, entry[2] / 1000))
    return results


def summary(name, results, kept, depth, base):
    rows = [results[i] for i in kept]
    nodes = sum(row[1] for row in rows)
    base_nodes = sum(row[0] for row in rows)
    seconds = [row[2] / 1000 for row in rows]
    span = depth - base
    mean_log = statistics.fmean(math.log(row[1] / row[0]) for row in rows) / span
    lines = [
        "%s, %d positions to depth %d:" % (name, len(rows), depth),
        "  total nodes %d, total time %.1f s (%.0f nodes/s)" % (nodes, sum(seconds), nodes / max(sum(seconds), 1e-3)),
        "  time to depth %d per position: mean %.2f s, median %.2f s" %
        (depth, statistics.fmean(seconds), statistics.median(seconds)),
        "  branching factor from depth %d to %d: geometric mean %.3f, of the summed nodes %.3f" %
        (base, depth, math.exp(mean_log), (nodes / base_nodes)**(1 / span)),
    ]
    return "\n".join(lines)


def parse_engines(arguments):
    """Splits `--engine CMD [--option NAME=VALUE]... [--name NAME]` groups off the rest."""
    engines, rest, at = [], [], 0
    while at < len(arguments):
        word = arguments[at]
        if word in ("--engine", "--option", "--name") and at + 1 < len(arguments):
            value = arguments[at + 1]
            if word == "--engine":
                engines.append({"command": value, "options": [], "name": None})
            elif not engines:
                sys.exit(word + " before any --engine")
            elif word == "--option":
                engines[-1]["options"].append(value)
            else:
                engines[-1]["name"] = value
            at += 2
        else:
            rest.append(word)
            at += 1
    return engines, rest


def main():
    engines, rest = parse_engines(sys.argv[1:])
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                     usage="%(prog)s --engine CMD [--option NAME=VALUE]... [--name NAME] "
                                     "[--engine ...] [options]")
    parser.add_argument("--depth", type=int, default=12, help="depth to search to (default 12)")
    parser.add_argument("--base", type=int, default=6, help="depth the branching factor starts at (default 6)")
    parser.add_argument("--fens", help="file of FENs or EPD lines (default: the bench positions)")
    parser.add_argument("--cap", type=float, default=120, help="seconds a search may take (default 120)")
    parser.add_argument("--csv", help="file for the figures of every depth: engine,position,depth,nodes,ms")
    args = parser.parse_args(rest)
    if not engines:
        parser.error("no --engine")
    if not 0 < args.base < args.depth:
        parser.error("--base must lie between 0 and --depth")
    positions = file_positions(args.fens) if args.fens else bench_positions()

    names = [given["name"] or os.path.basename(shlex.split(given["command"])[0]) for given in engines]
    all_results = []
    for given, name in zip(engines, names):
        try:
            engine = Engine(name, given["command"], given["options"])
            try:
                all_results.append(profile(engine, positions, args.depth, args.base, args.cap,
                                           lambda text: print(text, file=sys.stderr, flush=True)))
            finally:
                engine.quit()
        except (OSError, RuntimeError) as failure:
            sys.exit("%s: %s" % (name, failure))

    kept = [i for i in range(len(positions)) if all(not isinstance(results[i], str) for results in all_results)]
    left_out = [i + 1 for i in range(len(positions)) if i not in kept]
    if left_out:
        print("left out (capped or short for an engine): positions %s" % " ".join(map(str, left_out)))
    if not kept:
        sys.exit("no position reached depth %d with every engine" % args.depth)
    for name, results in zip(names, all_results):
        print(summary(name, results, kept, args.depth, args.base))
    if args.csv:
        with open(args.csv, "w") as table:
            table.write("engine,position,depth,nodes,ms\n")
            for name, results in zip(names, all_results):
                for index, entry in enumerate(results):
                    if not isinstance(entry, str):
                        for reached, (nodes, ms) in sorted(entry[3].items()):
                            table.write("%s,%d,%d,%d,%d\n" % (name, index + 1, reached, nodes, ms))


if __name__ == "__main__":
    main()
