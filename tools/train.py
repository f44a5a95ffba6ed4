#!/usr/bin/python3
# Trains Velkor's network (768 -> H x 2 -> 1, optionally king- and output-bucketed) on "FEN | score | result" lines from
# velkor datagen (or PGN files through pgn2data) with Debian's PyTorch, and exports the engine's quantised file.
"""Train a Velkor network and export it as a VKNN file with its reference scores.

    tools/train.py DATA... --out NET [--epochs E] [--hidden H] [--buckets B] [--output-buckets O] [--threads T]

--buckets 4 gives the first layer four sets of weights, chosen by the square of the view's own king,
with the view mirrored so that this king stands on files e-h (a version 2 file). Beside them the model
trains one shared set that every bucket's weights include, so that what holds wherever the king
stands is learnt from all positions; the export adds it into each bucket. --buckets 1 (the default)
writes the plain version 1 file. --output-buckets 8 gives the net eight outputs, the one a position
takes chosen by its count of men (a version 3 file).

Each DATA file is parsed once into a binary cache beside it (DATA.cache.npz), which is brought
up to date when the file grows. A checkpoint is written after every epoch (NET.ckpt); a run
started again with --resume continues after its last epoch. NET.ref receives reference scores,
"FEN | cp", computed with the engine's integer arithmetic.
"""

import argparse
import multiprocessing
import os
import struct
import sys
import time
import zlib

import numpy as np

INPUTS = 768
PAD = INPUTS  # the feature index of an empty slot in the padded rows of the cache
MAX_MEN = 32
KINDS = "pnbrqk"
ACTIVATIONS = {"crelu": 0, "screlu": 1}
VERSION = 1
BUCKETED_VERSION = 2
OUTPUT_BUCKETED_VERSION = 3
MAX_BUCKETS = 16
MAX_OUTPUT_BUCKETS = 8
OWN_KING = 64 * 5  # the first feature of the view's own king
INT32_MAX = 2**31 - 1
CACHE_VERSION = 1
# The cache checks the data file's first bytes and the bytes before the parsed end, so that a
# grown file is parsed from where the cache stopped and a changed one from the start.
CHECK_BYTES = 1 << 16
CHUNK_BYTES = 1 << 23



def parse_lines(text):
    """Lines of "FEN | score | result" -> (features from White's view, side, score, result).

    features: uint16 [n, 32], index(White's view) = (colour != White) * 384 + 64 * kind + square,
    padded with PAD; side: 0 White to move, 1 Black; score: int16 centipawns from White's view;
    result: uint8 half points for White (0, 1, 2). Malformed lines are counted and skipped."""
    lines = text.split("\n")
    n = len(lines)
    feats = np.full((n, MAX_MEN), PAD, dtype=np.uint16)
    side = np.zeros(n, dtype=np.uint8)
    score = np.zeros(n, dtype=np.int16)
    result = np.zeros(n, dtype=np.uint8)
    kinds = {}
    for i, ch in enumerate(KINDS):
        kinds[ch] = 384 + 64 * i
        kinds[ch.upper()] = 64 * i
    results = {"1.0": 2, "0.5": 1, "0.0": 0, "1": 2, "0": 0, "1/2": 1}
    kept = 0
    bad = 0
    for line in lines:
        if not line:
            continue
        parts = line.split("|")
        if len(parts) != 3:
            bad += 1
            continue
        fields = parts[0].split()
        try:
            s = int(parts[1])
            r = results[parts[2].strip()]
        except (ValueError, KeyError):
            bad += 1
            continue
        if len(fields) < 2 or fields[1] not in ("w", "b") or not -32767 <= s <= 32767:
            bad += 1
            continue
        row = feats[kept]
        count = 0
        rank = 7
        file = 0
        ok = True
        for ch in fields[0]:
            if ch == "/":
                rank -= 1
                file = 0
            elif "1" <= ch <= "8":
                file += ord(ch) - 48
            else:
                base = kinds.get(ch)
                if base is None or count >= MAX_MEN or file > 7 or rank < 0:
                    ok = False
                    break
                row[count] = base + rank * 8 + file
                count += 1
                file += 1
        if not ok:
            row[:] = PAD
            bad += 1
            continue
        side[kept] = 0 if fields[1] == "w" else 1
        score[kept] = s
        result[kept] = r
        kept += 1
    return feats[:kept].copy(), side[:kept].copy(), score[:kept].copy(), result[:kept].copy(), bad


def _parse_range(job):
    path, start, end = job
    with open(path, "rb") as f:
        f.seek(start)
        text = f.read(end - start).decode("ascii", errors="replace")
    return parse_lines(text)


def _line_ranges(path, start, end):
    """Byte ranges of whole lines covering [start, end), each about CHUNK_BYTES long."""
    ranges = []
    with open(path, "rb") as f:
        at = start
        while at < end:
            stop = min(at + CHUNK_BYTES, end)
            if stop < end:
                f.seek(stop)
                tail = f.readline()
                stop = min(stop + len(tail), end)
            ranges.append((path, at, stop))
            at = stop
    return ranges


def _complete_end(path, size):
    """The end of the last complete line: a file still being written may end mid-line."""
    with open(path, "rb") as f:
        back = min(size, 4096)
        while True:
            f.seek(size - back)
            block = f.read(back)
            cut = block.rfind(b"\n")
            if cut >= 0:
                return size - back + cut + 1
            if back == size:
                return 0
            back = min(size, back * 2)


def _crc(path, start, end):
    with open(path, "rb") as f:
        f.seek(start)
        return zlib.crc32(f.read(end - start))


def _cache_checks(path, end):
    head = _crc(path, 0, min(end, CHECK_BYTES))
    tail = _crc(path, max(0, end - CHECK_BYTES), end)
    return head, tail


def _parse_file_range(path, start, end, threads):
    ranges = _line_ranges(path, start, end)
    if not ranges:
        return empty_data(), 0
    if threads > 1 and len(ranges) > 1:
        with multiprocessing.get_context("fork").Pool(threads) as pool:
            parts = pool.map(_parse_range, ranges)
    else:
        parts = [_parse_range(r) for r in ranges]
    bad = sum(p[4] for p in parts)
    return tuple(np.concatenate([p[k] for p in parts]) for k in range(4)), bad


def empty_data():
    return (np.zeros((0, MAX_MEN), np.uint16), np.zeros(0, np.uint8), np.zeros(0, np.int16),
            np.zeros(0, np.uint8))


def convert_pgn(path):
    """A PGN file becomes datagen text through tools/pgn2data.py, once: PATH.data beside it."""
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    try:
        import pgn2data
    except ImportError:
        sys.exit(f"train.py: {path} is a PGN file, and reading PGN needs tools/pgn2data.py, which is missing")
    out = path + ".data"
    if not os.path.exists(out) or os.path.getmtime(out) < os.path.getmtime(path):
        print(f"converting {path} to {out}", flush=True)
        pgn2data.convert(path, out + ".part")
        os.replace(out + ".part", out)
    return out


class DataFile:
    """The parsed positions of one data file, through its cache beside it (DATA.cache.npz).

    refresh() brings them up to date with the file: a file that has grown since, with its parsed
    part unchanged, is parsed from where the positions end; a changed one from the start."""

    def __init__(self, path, threads):
        self.path = convert_pgn(path) if path.endswith(".pgn") else path
        self.cache_path = self.path + ".cache.npz"
        self.threads = threads
        self.data, self.end, self.checks, self.stamp = empty_data(), 0, None, None
        if os.path.exists(self.cache_path):
            with np.load(self.cache_path) as c:
                version, size, mtime_ns, end, head, tail = (int(x) for x in c["meta"])
                if version == CACHE_VERSION:
                    self.data = tuple(c[k] for k in ("feats", "side", "score", "result"))
                    self.end, self.checks, self.stamp = end, (head, tail), (size, mtime_ns)
        self.refresh()

    def refresh(self):
        """True when positions were added (or the file was parsed afresh)."""
        stat = os.stat(self.path)
        stamp = (stat.st_size, stat.st_mtime_ns)
        if stamp == self.stamp:
            return False
        end = _complete_end(self.path, stat.st_size)
        start = self.end
        if start > end or (start and _cache_checks(self.path, start) != self.checks):
            self.data, start = empty_data(), 0
        t0 = time.time()
        more, bad = _parse_file_range(self.path, start, end, self.threads)
        self.data = more if start == 0 else tuple(np.concatenate([a, b]) for a, b in zip(self.data, more))
        print(f"{self.path}: parsed {len(more[0])} positions in {time.time() - t0:.1f} s"
              f"{f' after {start} bytes already parsed' if start else ''}"
              f"{f', {bad} malformed lines skipped' if bad else ''}; {len(self.data[0])} in all", flush=True)
        self.end, self.checks, self.stamp = end, _cache_checks(self.path, end), stamp
        meta = np.array([CACHE_VERSION, stamp[0], stamp[1], end, *self.checks], dtype=np.int64)
        # Another run may be bringing the same cache up to date: each writes a file of its own.
        tmp = f"{self.cache_path}.{os.getpid()}.part.npz"
        np.savez(tmp, meta=meta, feats=self.data[0], side=self.data[1], score=self.data[2], result=self.data[3])
        os.replace(tmp, self.cache_path)
        return True


HELD_OUT_BLOCK = 512


def held_out(count, share, seed):
    """The validation positions: whole blocks of HELD_OUT_BLOCK lines, chosen by a hash of the
    block's number. Datagen writes a game's positions together, so the held-out games are not
    trained on at all: positions of a game share its result, and a share of single positions
    would let the net learn the results of the very games it is measured on. A block keeps its
    side of the split as a file grows."""
    block = np.arange(count, dtype=np.uint64) // np.uint64(HELD_OUT_BLOCK)
    with np.errstate(over="ignore"):
        h = (block + np.uint64(seed)) * np.uint64(0x9E3779B97F4A7C15)
        h ^= h >> np.uint64(29)
        h *= np.uint64(0xBF58476D1CE4E5B9)
        h ^= h >> np.uint64(32)
    val = (h % np.uint64(1000000)) < np.uint64(int(share * 1000000))
    # A small file may draw no block at all: its last block, or in a file of one block its last
    # share, is then held out, so that there is something to measure on.
    if share > 0 and count >= 2 and not val.any():
        first = block[-1] * HELD_OUT_BLOCK if count >= 2 * HELD_OUT_BLOCK else count - max(1, int(count * share))
        val = np.arange(count) >= first
    return val



def black_view(white_feats):
    """The same men from Black's view: colours swapped and squares mirrored vertically."""
    f = white_feats.astype(np.int32)
    return np.where(f == PAD, PAD, ((f + 384) % INPUTS) ^ 56)


def _four_bucket_map():
    """The back rank split into the centre (files c-f) and the corners, the second rank, the rest."""
    s = np.arange(64)
    rank, file = s // 8, s % 8
    return np.where(rank == 0, np.where((file >= 2) & (file <= 5), 0, 1), np.where(rank == 1, 2, 3)).astype(np.uint8)


# The king-bucket layouts --buckets offers: (buckets, mirror, the bucket of the own king's square seen
# from the view). One bucket without mirroring is the version 1 net.
LAYOUTS = {1: (1, 0, np.zeros(64, np.uint8)), 4: (4, 1, _four_bucket_map())}


def layout_of(q):
    return q["buckets"], q["mirror"], q["map"]


def bucketed(view_feats, buckets, mirror, bucket_map):
    """One view's padded feature rows -> their rows of the bucketed first layer: the bucket of the
    view's own king times 768 plus the feature, mirrored to files e-h when that king stands on
    files a-d. Padding becomes buckets * 768, one past the last row."""
    f = view_feats.astype(np.int32)
    if buckets == 1 and not mirror:
        return f
    pad = f == PAD
    is_king = (f >= OWN_KING) & (f < OWN_KING + 64)
    king = np.where(is_king, f - OWN_KING, 0).max(axis=1, keepdims=True)
    flip = np.where(king % 8 < 4, 7, 0) if mirror else 0
    base = np.asarray(bucket_map, np.int32)[king ^ flip] * INPUTS
    return np.where(pad, buckets * INPUTS, base + (f ^ flip))


def output_bucket(men, outputs):
    """The output a board of `men` men takes: the men from 2 to 32 in runs of ceil(32 / outputs)."""
    run = -(-MAX_MEN // outputs)
    return np.clip((np.asarray(men, np.int64) - 2) // run, 0, outputs - 1)


def men_of(white_feats):
    return (np.asarray(white_feats) != PAD).sum(axis=1)


def fen_features(fen):
    feats, side, _, _, bad = parse_lines(f"{fen} | 0 | 0.5")
    if bad or len(side) != 1:
        raise ValueError(f"not a position: {fen}")
    return feats[0], int(side[0])


def trunc_div(a, b):
    """C++ integer division (toward zero) of int64 values by a positive b."""
    a = np.asarray(a, dtype=np.int64)
    q = np.abs(a) // b
    return np.where(a < 0, -q, q)


def integer_eval(q, white_feats, side):
    """The engine's score (side to move, centipawns) of positions given by White's-view features."""
    H = q["hidden"]
    w = q["ft_w"].astype(np.int64)
    bias = q["ft_b"].astype(np.int64)
    ow = q["out_w"].astype(np.int64)
    views = [bucketed(v, *layout_of(q)) for v in (white_feats, black_view(white_feats))]
    wpad = np.vstack([w, np.zeros((1, H), np.int64)])
    acc = [bias[None, :] + wpad[v].sum(axis=1) for v in views]  # [n, H] per view
    for a in acc:
        assert np.all(np.abs(a) <= 32767), "accumulator beyond int16"
    side = np.asarray(side)
    us = np.where(side[:, None] == 0, acc[0], acc[1])
    them = np.where(side[:, None] == 0, acc[1], acc[0])
    QA, QB, SCALE = q["qa"], q["qb"], q["scale"]
    xu = np.clip(us, 0, QA)
    xt = np.clip(them, 0, QA)
    o = output_bucket(men_of(white_feats), q["outputs"])
    ow, ob = ow[o], q["out_b"].astype(np.int64)[o]  # each position's output: [n, 2H] and [n]
    if q["activation"] == 1:
        s = ((xu * ow[:, :H]) * xu).sum(axis=1) + ((xt * ow[:, H:]) * xt).sum(axis=1)
        assert np.all(np.abs(s) <= INT32_MAX)
        s = trunc_div(s, QA)
    else:
        s = (xu * ow[:, :H]).sum(axis=1) + (xt * ow[:, H:]).sum(axis=1)
        assert np.all(np.abs(s) <= INT32_MAX)
    return trunc_div((s + ob) * SCALE, QA * QB)



def fnv1a(data):
    """32-bit FNV-1a of the bytes."""
    h = 2166136261
    for b in bytes(data):
        h = ((h ^ b) * 16777619) & 0xFFFFFFFF
    return h


def check_limits(q):
    """The loader's worst-case rules: no sum that the engine's integers could overflow."""
    H, QA = q["hidden"], q["qa"]
    if np.abs(q["out_w"]).max() > 127:
        return "an output weight beyond 127"
    worst = np.abs(q["ft_b"].astype(np.int64)) + MAX_MEN * np.abs(q["ft_w"].astype(np.int64)).max(axis=0)
    if worst.max() > 32767:
        return f"a hidden unit's worst sum {worst.max()} beyond 32767"
    if not 1 <= q["outputs"] <= MAX_OUTPUT_BUCKETS or q["out_w"].shape != (q["outputs"], 2 * H):
        return f"{q['outputs']} outputs with weights of shape {q['out_w'].shape}"
    total = int(np.abs(q["out_w"].astype(np.int64)).sum(axis=1).max())
    bound = QA * QA * total if q["activation"] == 1 else QA * total
    if bound > INT32_MAX:
        return f"the output's worst sum {bound} beyond 2^31-1"
    if not 32 <= H <= 2048 or H % 32:
        return f"hidden size {H}"
    buckets, mirror, bucket_map = layout_of(q)
    if not 1 <= buckets <= MAX_BUCKETS or mirror not in (0, 1) or len(bucket_map) != 64:
        return f"{buckets} buckets with mirror {mirror}"
    if np.asarray(bucket_map).max() >= buckets:
        return "a king square's bucket beyond the buckets"
    if q["ft_w"].shape != (buckets * INPUTS, H):
        return f"first-layer weights of shape {q['ft_w'].shape}"
    return None


def is_bucketed(q):
    buckets, mirror, bucket_map = layout_of(q)
    return buckets != 1 or mirror != 0 or np.asarray(bucket_map).any()


def net_bytes(q):
    """The oldest version that holds the net: 1 without buckets, 2 with king buckets, 3 with
    outputs by the count of men."""
    H = q["hidden"]
    version = OUTPUT_BUCKETED_VERSION if q["outputs"] > 1 else BUCKETED_VERSION if is_bucketed(q) else VERSION
    head = b"VKNN" + struct.pack("<7I", version, INPUTS, H, q["activation"], q["qa"], q["qb"], q["scale"])
    if version != VERSION:
        buckets, mirror, bucket_map = layout_of(q)
        head += struct.pack("<2I", buckets, mirror) + np.asarray(bucket_map, np.uint8).tobytes()
    if version == OUTPUT_BUCKETED_VERSION:
        head += struct.pack("<I", q["outputs"])
    body = q["ft_w"].astype("<i2").tobytes() + q["ft_b"].astype("<i2").tobytes()
    for weights, bias in zip(q["out_w"], q["out_b"]):
        body += weights.astype("<i2").tobytes() + struct.pack("<i", int(bias))
    data = head + body
    return data + struct.pack("<I", fnv1a(data))


def read_net(path):
    """A VKNN file back into the quantised record, checking its size, header and checksum."""
    data = open(path, "rb").read()
    if data[:4] != b"VKNN":
        raise ValueError("not a VKNN file")
    if len(data) < 32:
        raise ValueError("a short header")
    version, inputs, H, act, qa, qb, scale = struct.unpack_from("<7I", data, 4)
    at, buckets, mirror, bucket_map, outputs = 32, 1, 0, np.zeros(64, np.uint8), 1
    if version in (BUCKETED_VERSION, OUTPUT_BUCKETED_VERSION):
        at = 104 if version == BUCKETED_VERSION else 108
        if len(data) < at:
            raise ValueError("a short header")
        buckets, mirror = struct.unpack_from("<2I", data, 32)
        bucket_map = np.frombuffer(data, np.uint8, 64, 40).copy()
        if version == OUTPUT_BUCKETED_VERSION:
            outputs = struct.unpack_from("<I", data, 104)[0]
        if not 1 <= buckets <= MAX_BUCKETS or mirror > 1 or bucket_map.max() >= buckets:
            raise ValueError("wrong buckets, mirror or bucket map")
        if not 1 <= outputs <= MAX_OUTPUT_BUCKETS:
            raise ValueError("wrong output buckets")
    expected = at + 2 * buckets * INPUTS * H + 2 * H + outputs * (4 * H + 4) + 4
    if version not in (VERSION, BUCKETED_VERSION, OUTPUT_BUCKETED_VERSION) or inputs != INPUTS or len(data) != expected:
        raise ValueError("wrong version, inputs or size")
    if struct.unpack_from("<I", data, len(data) - 4)[0] != fnv1a(data[:-4]):
        raise ValueError("checksum mismatch")
    rows = buckets * INPUTS
    ft_w = np.frombuffer(data, "<i2", rows * H, at).reshape(rows, H)
    at += 2 * rows * H
    ft_b = np.frombuffer(data, "<i2", H, at)
    at += 2 * H
    out_w, out_b = [], []
    for _ in range(outputs):
        out_w.append(np.frombuffer(data, "<i2", 2 * H, at))
        out_b.append(struct.unpack_from("<i", data, at + 4 * H)[0])
        at += 4 * H + 4
    return dict(hidden=H, activation=act, qa=qa, qb=qb, scale=scale, ft_w=ft_w, ft_b=ft_b, out_w=np.vstack(out_w),
                out_b=np.array(out_b, np.int64), buckets=buckets, mirror=mirror, map=bucket_map, outputs=outputs)



def build_model(torch, hidden, activation, buckets, outputs):
    nn = torch.nn

    class Net(nn.Module):
        def __init__(self):
            super().__init__()
            # Bags of the active features given as one flat list with offsets: no padding to sum.
            self.ft = nn.EmbeddingBag(buckets * INPUTS, hidden, mode="sum")
            self.ft_bias = nn.Parameter(torch.full((hidden,), 0.1))
            self.out = nn.Linear(2 * hidden, outputs)
            with torch.no_grad():
                self.ft.weight.normal_(0.0, 0.05)
                self.out.weight.normal_(0.0, 0.05)
                self.out.weight.copy_(self.out.weight[0].clone().expand_as(self.out.weight))  # the outputs start alike
                self.out.bias.zero_()
            if buckets > 1:
                # The buckets start alike, as one net without buckets, and part as they learn.
                self.ft_shared = nn.Parameter(self.ft.weight.detach()[:INPUTS].clone())
                with torch.no_grad():
                    self.ft.weight.zero_()

        def first_layer(self):
            """The weights each bucketed row has in the engine: its own and the shared row."""
            if buckets == 1:
                return self.ft.weight
            return (self.ft.weight.view(buckets, INPUTS, hidden) + self.ft_shared).view(buckets * INPUTS, hidden)

        def half(self, weight, flat, offsets):
            summed = self.ft(flat, offsets) if weight is None else nn.functional.embedding_bag(
                flat, weight, offsets, mode="sum")
            x = torch.clamp(summed + self.ft_bias, 0.0, 1.0)
            return x * x if activation == 1 else x

        def forward(self, us, them, counts):
            w, b = self.out.weight, self.out.bias
            # The two parts are summed once a batch (B * 768 * H additions), which costs far less
            # than a second bag of 32 shared rows of H for every position.
            weight = None if buckets == 1 else self.first_layer()
            x_us, x_them = self.half(weight, *us), self.half(weight, *them)
            # The batch comes in runs of one output each, counts[o] long: a matrix-vector product a
            # run is as fast as one output, where a product with all outputs is several times slower.
            runs, at = [], 0
            for o, count in enumerate(counts):
                if count:
                    end = at + count
                    runs.append(x_us[at:end] @ w[o, :hidden] + x_them[at:end] @ w[o, hidden:] + b[o])
                    at = end
            return runs[0] if len(runs) == 1 else torch.cat(runs)  # the score / SCALE

    return Net()


def quantise(model, args):
    QA, QB = args.qa, args.qb
    w = model.first_layer().detach().cpu().numpy()
    b = model.ft_bias.detach().cpu().numpy()
    ow = model.out.weight.detach().cpu().numpy()
    ob = model.out.bias.detach().cpu().numpy().astype(np.float64)
    buckets, mirror, bucket_map = LAYOUTS[args.buckets]
    return dict(hidden=args.hidden, activation=ACTIVATIONS[args.activation], qa=QA, qb=QB, scale=args.scale,
                buckets=buckets, mirror=mirror, map=bucket_map, outputs=args.output_buckets,
                ft_w=np.clip(np.round(w * QA), -32767, 32767).astype(np.int16),
                ft_b=np.clip(np.round(b * QA), -32767, 32767).astype(np.int16),
                out_w=np.clip(np.round(ow * QB), -127, 127).astype(np.int16),
                out_b=np.round(ob * QA * QB).astype(np.int64))


def clip_weights(torch, model, args):
    """Keeps the trained weights inside what the integers hold."""
    with torch.no_grad():
        if args.buckets == 1:
            model.ft.weight.clamp_(-args.ft_clip, args.ft_clip)
        else:
            # The limit holds for what the engine gets: each bucket's row plus the shared one.
            shared = model.ft_shared.clamp_(-args.ft_clip, args.ft_clip).repeat(args.buckets, 1)
            model.ft.weight.copy_(torch.clamp(model.ft.weight, -args.ft_clip - shared, args.ft_clip - shared))
        limit = 127.0 / args.qb
        model.out.weight.clamp_(-limit, limit)



def bags(torch, rows, pad):
    """Padded feature rows -> the flat list of active features and each row's offset in it."""
    mask = rows != pad
    counts = mask.sum(axis=1)
    offsets = np.zeros(len(rows), dtype=np.int64)
    np.cumsum(counts[:-1], out=offsets[1:])
    return torch.from_numpy(rows[mask].astype(np.int64)), torch.from_numpy(offsets)


def make_batch(torch, data, idx, wdl, scale, layout, outputs):
    """Both views of the positions idx, the side to move's first, the count of positions of each
    output, and the blended target; the positions in the order of their outputs. layout: (buckets,
    mirror, bucket map) of the first layer."""
    feats, side, score, result = data
    white_feats = feats[idx]
    bucket = output_bucket(men_of(white_feats), outputs)
    in_order = np.argsort(bucket, kind="stable")
    idx, white_feats = idx[in_order], white_feats[in_order]
    counts = np.bincount(bucket, minlength=outputs).tolist()
    white = bucketed(white_feats, *layout)
    black = bucketed(black_view(white_feats), *layout)
    to_move = side[idx][:, None] == 1
    us = np.where(to_move, black, white)
    them = np.where(to_move, white, black)
    sign = 1.0 - 2.0 * side[idx].astype(np.float32)
    s = torch.from_numpy(score[idx].astype(np.float32) * sign)
    r = result[idx].astype(np.float32) / 2.0
    r = torch.from_numpy(np.where(side[idx] == 1, 1.0 - r, r).astype(np.float32))
    target = (1.0 - wdl) * torch.sigmoid(s / scale) + wdl * r
    pad = layout[0] * INPUTS
    return bags(torch, us, pad), bags(torch, them, pad), counts, target


def batches(torch, data, order, batch, wdl, scale, layout, outputs):
    """The batches of order, each made on a helper thread while the one before trains."""
    from concurrent.futures import ThreadPoolExecutor

    starts = range(0, len(order), batch)
    with ThreadPoolExecutor(max_workers=1) as pool:
        ahead = None
        for at in starts:
            nxt = pool.submit(make_batch, torch, data, order[at:at + batch], wdl, scale, layout, outputs)
            if ahead is not None:
                yield ahead.result()
            ahead = nxt
        if ahead is not None:
            yield ahead.result()


def loss_of(torch, out, target, power):
    return torch.mean(torch.abs(torch.sigmoid(out) - target) ** power)


def evaluate_loss(torch, model, data, order, args):
    model.eval()
    total, n = 0.0, 0
    with torch.no_grad():
        for us, them, counts, target in batches(torch, data, order, args.batch * 4, args.wdl, args.scale,
                                                LAYOUTS[args.buckets], args.output_buckets):
            total += float(loss_of(torch, model(us, them, counts), target, args.loss_power)) * len(target)
            n += len(target)
    model.train()
    return total / max(n, 1)


START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"


def write_reference(path, q, data, order, count, rng):
    """The start position and held-out positions with their integer scores. The cache keeps
    no FEN, so each is written back from its men (castling and en passant do not change the
    net's score)."""
    start, start_side = fen_features(START_FEN)
    pick = order[rng.permutation(len(order))[:count]]
    feats = np.vstack([start[None, :], data[0][pick]])
    side = np.concatenate([[start_side], data[1][pick]])
    fens = [START_FEN] + [features_to_fen(f, s) for f, s in zip(feats[1:], side[1:])]
    with open(path, "w") as f:
        for fen, cp in zip(fens, integer_eval(q, feats, side)):
            f.write(f"{fen} | {int(cp)}\n")


def features_to_fen(white_feats, side):
    board = [["" for _ in range(8)] for _ in range(8)]
    for f in white_feats:
        f = int(f)
        if f == PAD:
            continue
        colour, rest = divmod(f, 384)
        kind, sq = divmod(rest, 64)
        ch = KINDS[kind]
        board[sq // 8][sq % 8] = ch.upper() if colour == 0 else ch
    rows = []
    for rank in range(7, -1, -1):
        row, empty = "", 0
        for file in range(8):
            ch = board[rank][file]
            if ch:
                row += (str(empty) if empty else "") + ch
                empty = 0
            else:
                empty += 1
        rows.append(row + (str(empty) if empty else ""))
    return "/".join(rows) + (" w" if side == 0 else " b") + " - - 0 1"


def export(model, args, data, val_order, rng):
    q = quantise(model, args)
    fault = check_limits(q)
    if fault:
        sys.exit(f"train.py: the net cannot be exported: {fault}")
    with open(args.out + ".part", "wb") as f:
        f.write(net_bytes(q))
    os.replace(args.out + ".part", args.out)
    # The reference scores come from the file as written, read back through its checks.
    q = read_net(args.out)
    ref = args.ref or os.path.splitext(args.out)[0] + ".ref"
    write_reference(ref, q, data, val_order, args.ref_count, rng)
    print(f"exported {args.out} ({os.path.getsize(args.out)} bytes) and {ref}", flush=True)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("data", nargs="+", help="datagen text files (FEN | score | result) or PGN files")
    p.add_argument("--out", required=True, help="the VKNN file to write")
    p.add_argument("--epochs", type=int, default=10)
    p.add_argument("--hidden", type=int, default=256)
    p.add_argument("--buckets", type=int, choices=sorted(LAYOUTS), default=1,
                   help="king buckets of the first layer: 4 writes a version 2 file, mirrored to files e-h")
    p.add_argument("--output-buckets", type=int, choices=range(1, MAX_OUTPUT_BUCKETS + 1), default=1,
                   metavar="O", help="outputs chosen by the count of men, 1 to 8: more than 1 writes a version 3 file")
    p.add_argument("--threads", type=int, default=os.cpu_count())
    p.add_argument("--activation", choices=sorted(ACTIVATIONS), default="screlu")
    p.add_argument("--batch", type=int, default=16384)
    p.add_argument("--lr", type=float, default=1e-3, help="the first epoch's; it falls tenfold over the run")
    p.add_argument("--lr-drop", type=float, default=0.1, help="the last epoch's rate over the first's")
    p.add_argument("--wdl", type=float, default=0.25, help="weight of the game's result in the target")
    p.add_argument("--loss-power", type=float, default=2.0)
    p.add_argument("--scale", type=int, default=400)
    p.add_argument("--qa", type=int, default=255)
    p.add_argument("--qb", type=int, default=64)
    p.add_argument("--ft-clip", type=float, default=1.98)
    p.add_argument("--epoch-positions", type=int, default=0,
                   help="positions an epoch trains on, drawn from all there are (default: one pass)")
    p.add_argument("--val-share", type=float, default=0.02)
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--checkpoint", help="default: NET.ckpt")
    p.add_argument("--resume", action="store_true", help="continue from the checkpoint")
    p.add_argument("--ref", help="the reference scores to write (default: NET with .ref)")
    p.add_argument("--ref-count", type=int, default=256)
    args = p.parse_args()
    if args.hidden % 32 or not 32 <= args.hidden <= 2048:
        p.error("--hidden must be a multiple of 32 from 32 to 2048")
    if not 0 < args.val_share < 1:
        p.error("--val-share must lie between 0 and 1")
    if not 1 <= args.qa <= 255 or not 1 <= args.qb <= 1024 or not 1 <= args.scale <= 4000:
        p.error("--qa 1..255, --qb 1..1024 and --scale 1..4000")

    # Waiting OpenMP threads would spin, and on a busy machine spinning threads starve the ones
    # with work: training ran six times slower.
    os.environ.setdefault("OMP_WAIT_POLICY", "PASSIVE")
    try:
        import torch
    except ImportError:
        sys.exit("train.py needs PyTorch: apt-get install python3-torch, and run it with /usr/bin/python3")
    threads = max(1, args.threads)
    torch.set_num_threads(threads)
    # Adam's moment estimates fall into subnormal floats, which the processor handles slowly.
    torch.set_flush_denormal(True)
    torch.manual_seed(args.seed)
    rng = np.random.default_rng(args.seed)

    files = [DataFile(path, threads) for path in args.data]

    def gather():
        data = files[0].data if len(files) == 1 else tuple(
            np.concatenate([f.data[k] for f in files]) for k in range(4))
        val = held_out(len(data[1]), args.val_share, args.seed)
        train_order, val_order = np.flatnonzero(~val), np.flatnonzero(val)
        print(f"{len(val)} positions: {len(train_order)} to train on, {len(val_order)} held out", flush=True)
        if len(train_order) == 0 or len(val_order) == 0:
            sys.exit("train.py: too few positions to train on and to hold out")
        return data, train_order, val_order

    data, train_order, val_order = gather()

    model = build_model(torch, args.hidden, ACTIVATIONS[args.activation], args.buckets, args.output_buckets)
    optimiser = torch.optim.Adam(model.parameters(), lr=args.lr)
    checkpoint = args.checkpoint or args.out + ".ckpt"
    first_epoch = 0
    if args.resume and os.path.exists(checkpoint):
        state = torch.load(checkpoint)
        for key in ("hidden", "activation", "buckets", "output_buckets"):
            # A checkpoint made before an option came lacks it.
            made = {"buckets": 1, "output_buckets": 1, **state["args"]}[key]
            if made != getattr(args, key):
                sys.exit(f"train.py: the checkpoint was made with --{key.replace('_', '-')} {made}")
        model.load_state_dict(state["model"])
        optimiser.load_state_dict(state["optimiser"])
        first_epoch = state["epoch"] + 1
        print(f"resuming after epoch {first_epoch} from {checkpoint}", flush=True)

    for epoch in range(first_epoch, args.epochs):
        lr = args.lr * args.lr_drop ** (epoch / max(args.epochs - 1, 1))
        for group in optimiser.param_groups:
            group["lr"] = lr
        # Files that grow while training (a datagen run still writing) join at the next epoch.
        if epoch > first_epoch and any([f.refresh() for f in files]):
            data, train_order, val_order = gather()
        train_rng = np.random.default_rng(args.seed * 1000 + epoch)
        count = args.epoch_positions or len(train_order)
        passes = -(-count // len(train_order))
        shuffled = np.concatenate([train_order[train_rng.permutation(len(train_order))]
                                   for _ in range(passes)])[:count]
        t0 = time.time()
        last = t0
        seen, running, steps = 0, 0.0, 0
        layout = LAYOUTS[args.buckets]
        for us, them, counts, target in batches(torch, data, shuffled, args.batch, args.wdl, args.scale, layout,
                                                args.output_buckets):
            optimiser.zero_grad(set_to_none=True)
            loss = loss_of(torch, model(us, them, counts), target, args.loss_power)
            loss.backward()
            optimiser.step()
            clip_weights(torch, model, args)
            seen += len(target)
            running += float(loss)
            steps += 1
            if time.time() - last >= 10:
                last = time.time()
                print(f"epoch {epoch + 1}: {seen}/{len(shuffled)} positions, loss {running / steps:.6f}, "
                      f"{seen / (last - t0):.0f} positions/s", flush=True)
        val = evaluate_loss(torch, model, data, val_order, args)
        took = time.time() - t0
        print(f"epoch {epoch + 1}/{args.epochs}: train loss {running / max(steps, 1):.6f}, validation loss "
              f"{val:.6f}, lr {lr:.2e}, {took:.0f} s, {seen / max(took, 1e-9):.0f} positions/s", flush=True)
        torch.save({"model": model.state_dict(), "optimiser": optimiser.state_dict(), "epoch": epoch,
                    "args": vars(args), "validation": val}, checkpoint + ".part")
        os.replace(checkpoint + ".part", checkpoint)
    export(model, args, data, val_order, rng)


if __name__ == "__main__":
    main()
