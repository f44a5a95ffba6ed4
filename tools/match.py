#!/usr/bin/env python3
"""A fastchess match between two UCI engines from the balanced openings, both colours each,
ending in one line: wins/losses/draws of the first engine, its score, Elo with its 95 % error,
and the time losses and illegal moves of each side.

    tools/match.py ENGINE1 ENGINE2 --pgn FILE [--opt1 NAME=VALUE ...] [--opt2 ...] [--each ...]
                   [--tc 8+0.08] [--rounds 200] [--concurrency 1] [--sprt ELO0 ELO1]

An engine is a command line (`"build/release/velkor"`, `"/usr/games/toga2"`); each round plays
one opening twice, so a match has 2 x rounds games. With --sprt the match stops once fastchess's
test (alpha = beta = 0.05) accepts either bound.
"""
import argparse
import math
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FASTCHESS = "/work/shared/tools/fastchess"
OPENINGS = os.path.join(REPO, "tests", "play", "balanced_openings.epd")
SPRT_ROUNDS = 20000


def engine_args(command, name, options):
    """fastchess's -engine words for a command line; a path is made absolute because
    fastchess runs in a scratch folder (it leaves its config.json in its working folder)."""
    words = shlex.split(command)
    program = words[0]
    if os.sep in program:
        program = os.path.abspath(program)
    elif shutil.which(program):
        program = shutil.which(program)
    args = ["-engine", "cmd=" + program, "name=" + name]
    if len(words) > 1:
        args.append("args=" + " ".join(words[1:]))
    args += ["option." + option for option in options]
    return args


def engine_names(first, second, given):
    names = [given[0] or os.path.basename(shlex.split(first)[0]),
             given[1] or os.path.basename(shlex.split(second)[0])]
    if names[0] == names[1]:
        names = [names[0] + "-1", names[1] + "-2"]
    return names


def read_games(pgn_path):
    """Each game's tags (White, Black, Result, Termination) from a PGN file."""
    games, tags = [], {}
    if not os.path.exists(pgn_path):
        return games
    with open(pgn_path, encoding="utf-8", errors="replace") as pgn:
        for line in pgn:
            found = re.match(r'\[(\w+) "(.*)"\]', line.strip())
            if not found:
                continue
            if found.group(1) == "Event" and tags:
                games.append(tags)
                tags = {}
            tags[found.group(1)] = found.group(2)
    if tags:
        games.append(tags)
    return games


def loser(game):
    return {"1-0": game.get("Black"), "0-1": game.get("White")}.get(game.get("Result"))


def tally(games, first):
    """Wins, losses and draws of `first`, and per engine the games lost on time, by an
    illegal move, or abandoned (a crash or a stall)."""
    wins = losses = draws = 0
    faults = {"time forfeit": {}, "illegal move": {}, "abandoned": {}}
    for game in games:
        result = game.get("Result")
        if result == "1/2-1/2":
            draws += 1
        elif result in ("1-0", "0-1"):
            if loser(game) == first:
                losses += 1
            else:
                wins += 1
        termination = game.get("Termination", "")
        if termination in faults:
            side = loser(game) or "?"
            faults[termination][side] = faults[termination].get(side, 0) + 1
    return wins, losses, draws, faults


def elo_of(score):
    return -400.0 * math.log10(1.0 / score - 1.0)


def trinomial_elo(wins, losses, draws):
    """Elo and its 95 % error from the game results (each game one trial)."""
    games = wins + losses + draws
    if games == 0:
        return None
    score = (wins + 0.5 * draws) / games
    if score in (0.0, 1.0):
        return score, None, None
    variance = (wins * (1 - score) ** 2 + losses * score**2 + draws * (0.5 - score) ** 2) / games
    margin = 1.959964 * math.sqrt(variance / games)
    low, high = score - margin, score + margin
    if not 0.0 < low < high < 1.0:
        return score, elo_of(score), None
    return score, elo_of(score), (elo_of(high) - elo_of(low)) / 2


def run_fastchess(command, log_path):
    """Runs fastchess, keeping its whole output in the log and echoing its interim results to
    stderr; returns the SPRT verdict line, if any."""
    verdict = None
    with tempfile.TemporaryDirectory(prefix="match-") as scratch, open(log_path, "w") as log:
        process = subprocess.Popen(command, cwd=scratch, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        try:
            for line in process.stdout:
                log.write(line)
                if line.startswith(("Games:", "Elo:", "LLR:")):
                    print(line.rstrip(), file=sys.stderr, flush=True)
                if line.startswith("SPRT ("):
                    verdict = line.strip()
            process.wait()
        except KeyboardInterrupt:
            # fastchess ends its games on an interrupt (and may pass it on to its whole group);
            # the summary then covers the games played
            signal.signal(signal.SIGINT, signal.SIG_IGN)
            process.send_signal(signal.SIGINT)
            process.wait()
    if process.returncode != 0:
        print("fastchess exited with %d (see %s)" % (process.returncode, log_path), file=sys.stderr)
    return verdict


def last_line(log_path, start):
    found = None
    with open(log_path, encoding="utf-8", errors="replace") as log:
        for line in log:
            if line.startswith(start):
                found = line[len(start):].split(",")[0].strip()
    return found


def count_log(log_path, pattern):
    with open(log_path, encoding="utf-8", errors="replace") as log:
        return sum(1 for line in log if re.search(pattern, line))


def per_engine(counts, names):
    return " ".join("%s %d" % (name, counts.get(name, 0)) for name in names)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("engine1", help="command line of the first engine (the one the figures are for)")
    parser.add_argument("engine2", help="command line of the second engine")
    parser.add_argument("--opt1", action="append", default=[], metavar="NAME=VALUE", help="UCI option of engine 1")
    parser.add_argument("--opt2", action="append", default=[], metavar="NAME=VALUE", help="UCI option of engine 2")
    parser.add_argument("--each", action="append", default=[], metavar="NAME=VALUE", help="UCI option of both")
    parser.add_argument("--name1", help="name of engine 1 in the PGN (default: its program's name)")
    parser.add_argument("--name2", help="name of engine 2 in the PGN")
    parser.add_argument("--tc", default="8+0.08", help="time control, seconds+increment (default 8+0.08)")
    parser.add_argument("--rounds", type=int, help="rounds of two games (default 200, with --sprt %d)" % SPRT_ROUNDS)
    parser.add_argument("--concurrency", type=int, default=1, help="games at the same time (default 1)")
    parser.add_argument("--openings", default=OPENINGS, help="EPD file of openings, played in random order")
    parser.add_argument("--pgn", required=True, help="PGN file to write (replaced)")
    parser.add_argument("--log", help="fastchess's output (default: the PGN's name with .log)")
    parser.add_argument("--sprt", nargs=2, type=float, metavar=("ELO0", "ELO1"), help="stop at the SPRT's decision")
    parser.add_argument("--model", choices=("normalized", "logistic"), default="normalized", help="SPRT Elo model")
    parser.add_argument("--seed", type=int, help="seed of the opening order")
    parser.add_argument("--fastchess", default=FASTCHESS, help="the fastchess program")
    args = parser.parse_args()

    rounds = args.rounds or (SPRT_ROUNDS if args.sprt else 200)
    names = engine_names(args.engine1, args.engine2, (args.name1, args.name2))
    pgn_path = os.path.abspath(args.pgn)
    log_path = os.path.abspath(args.log or os.path.splitext(args.pgn)[0] + ".log")
    command = [args.fastchess]
    command += engine_args(args.engine1, names[0], args.opt1)
    command += engine_args(args.engine2, names[1], args.opt2)
    command += ["-each", "tc=" + args.tc] + ["option." + option for option in args.each]
    command += ["-rounds", str(rounds), "-repeat", "-concurrency", str(args.concurrency)]
    command += ["-openings", "file=" + os.path.abspath(args.openings), "format=epd", "order=random"]
    command += ["-pgnout", "file=" + pgn_path, "append=false", "-autosaveinterval", "0"]
    if args.seed is not None:
        command += ["-srand", str(args.seed)]
    if args.sprt:
        command += ["-sprt", "elo0=%g" % args.sprt[0], "elo1=%g" % args.sprt[1], "alpha=0.05", "beta=0.05",
                    "model=" + args.model]

    verdict = run_fastchess(command, log_path)
    wins, losses, draws, faults = tally(read_games(pgn_path), names[0])
    games = wins + losses + draws
    line = "%s vs %s: W/L/D %d/%d/%d" % (names[0], names[1], wins, losses, draws)
    rating = trinomial_elo(wins, losses, draws)
    if rating:
        score, elo, margin = rating
        line += ", score %.1f/%d (%.1f %%)" % (wins + 0.5 * draws, games, 100 * score)
        if elo is None:
            line += ", Elo out of range"
        else:
            line += ", Elo %+.1f +/- %s" % (elo, "%.1f" % margin if margin is not None else "inf")
    fastchess_elo = last_line(log_path, "Elo:")
    if fastchess_elo:
        line += " (fastchess: %s)" % fastchess_elo
    line += "; time losses %s; illegal moves %s" % (per_engine(faults["time forfeit"], names),
                                                    per_engine(faults["illegal move"], names))
    if faults["abandoned"]:
        line += "; abandoned %s" % per_engine(faults["abandoned"], names)
    warnings = count_log(log_path, r"Illegal (PV )?move|loses on time|disconnects|stalls")
    if warnings:
        line += "; %d fault lines in %s" % (warnings, log_path)
    if verdict:
        line += "; " + verdict
    print(line)


if __name__ == "__main__":
    main()
