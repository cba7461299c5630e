#!/usr/bin/env python3
"""Seed corpora of the fuzz targets, made from the conformance vectors.

Usage: make_corpus.py VECTOR_DIR OUT_DIR

Writes OUT_DIR/<target>/<file>-<seed> for every target.  Each seed is a
bundle as the targets read it (fuzz/bundle.h): pieces of a little-endian
32-bit length followed by that many bytes.
"""
import gzip
import json
import os
import struct
import sys

COLOUR_FILES = ["colour-plain.jsonl.gz", "colour.jsonl.gz"]
SERIES_TARGETS = {
    "fuzz_series36": ["mode3-6.jsonl.gz"],
    "fuzz_series8": ["mode8-mono.jsonl.gz", "mode8-colour.jsonl.gz"],
    "fuzz_series7": ["mode7-square.jsonl.gz", "mode7-other.jsonl.gz"],
}
# In the order the rows target loads them, and as many cases of each.
ROW_FILES = ["mode3-6.jsonl.gz", "mode8-mono.jsonl.gz", "mode8-colour.jsonl.gz",
             "mode7-square.jsonl.gz", "mode7-other.jsonl.gz"]
ROW_CASES_PER_FILE = 12
ROW_STRIDE_ROOM = 4096
ROW_MAX_INPUT = 4096

OPTION_GAMMA, OPTION_CURVES, OPTION_INK_CODES = 1, 256, 512


def load(vector_dir, name):
    with gzip.open(os.path.join(vector_dir, name), "rt") as f:
        return [json.loads(line) for line in f if line.strip()]


def u32(v):
    return struct.pack("<I", v & 0xFFFFFFFF)


def bundle(pieces):
    return b"".join(u32(len(p)) + p for p in pieces)


def write(out_dir, target, name, data):
    path = os.path.join(out_dir, target)
    os.makedirs(path, exist_ok=True)
    with open(os.path.join(path, name), "wb") as f:
        f.write(data)


def colour_head(c):
    head = b"".join(u32(w) for w in c["params"][:14]) + b"".join(u32(w) for w in c["select"][:13])
    bits, gamma, curves, ink = 0, 0, b"", b""
    if c["options"] is not None:
        bits |= 1
        for tag, value in c["options"]:
            if value is None:
                continue
            if tag == OPTION_GAMMA and "int" in value:
                bits |= 2
                gamma = value["int"]
            elif tag == OPTION_CURVES and "hex" in value:
                bits |= 4
                curves = bytes.fromhex(value["hex"])
            elif tag == OPTION_INK_CODES and "hex" in value:
                bits |= 8
                ink = bytes.fromhex(value["hex"])
    return head + bytes([bits]) + u32(gamma) + curves, ink


def colour_seeds(vector_dir, out_dir):
    for name in COLOUR_FILES:
        for c in load(vector_dir, name):
            head, ink = colour_head(c)
            calls = c["expect"]["calls"]
            resources = [bytes.fromhex(c["directory"])]
            for status, next_id in calls:
                if status != 0 or next_id == -1 or str(next_id) not in c["resources"]:
                    break
                resources.append(bytes.fromhex(c["resources"][str(next_id)]))
            chosen = calls[0][1] if calls else 0
            code = c["expect"]["lut"]["tableCode"] if c["expect"].get("lut") else 0
            pick = u32(chosen) + u32(code)
            stem = f"{name.split('.')[0]}-{c['seed']}"
            write(out_dir, "fuzz_directory", stem, bundle([head, ink, pick, resources[0]]))
            if len(resources) > 1:
                write(out_dir, "fuzz_table_load", stem, bundle([head, ink, pick, resources[1]]))
            write(out_dir, "fuzz_colour_negotiation", stem, bundle([head, ink, pick] + resources))


def lut_fields(lut):
    fields = bytes([(lut["channels"] - 1) % 8])
    fields += struct.pack("<hh", lut["limitLight"], lut["limitDark"])
    fields += bytes([(lut["gridCount"][0] - 2) % 63])
    for axis in ("axis1", "axis2", "axis3"):
        fields += bytes(lut[axis])
    fields += bytes(lut["blackTable"]) + u32(lut["tableCode"])
    return fields


def series_seeds(vector_dir, out_dir):
    for target, files in SERIES_TARGETS.items():
        for name in files:
            for c in load(vector_dir, name):
                luts = c["luts"]
                first = luts[0]
                second = luts[1] if len(luts) > 1 else None
                table = bytes.fromhex(first["table"]) if first["table"] else b""
                header = bytes.fromhex(first["screenHeader"]) if first["screenHeader"] else b""
                table2 = bytes.fromhex(second["table"]) if second and second["table"] else b""
                head = b"".join(u32(w) for w in c["params"]) + lut_fields(first)
                resources = [bytes.fromhex(r) for r in c["resources"]]
                stem = f"{name.split('.')[0]}-{c['seed']}"
                write(out_dir, target, stem, bundle([head, table, header, table2] + resources))


def series_completes(c):
    series = c["expect"]["series"]
    return (c["expect"]["halftoneNew"] == 0 and series and all(s[0] == 0 for s in series)
            and series[-1][1] == -1)


def row_seeds(vector_dir, out_dir):
    index = 0
    for name in ROW_FILES:
        kept = 0
        for c in load(vector_dir, name):
            if kept == ROW_CASES_PER_FILE or not series_completes(c) or "calls" not in c:
                continue
            pieces = [u32(index)]
            for call in c["calls"]:
                planes = call["inputPlanes"]
                nulls = sum(1 << k for k, p in enumerate(planes[:7]) if p is None)
                outputs = call["outputRows"]
                if len(outputs) > 1 and outputs[1] is None:
                    nulls |= 0x80
                rows = next((bytes.fromhex(p) for p in planes if p), b"")[:ROW_MAX_INPUT]
                words = [call["planeStride"] % ROW_STRIDE_ROOM, call["dotOffset"], call["pixelCount"],
                         call["firstColumn"], call["rowCount"], call["rowIndex"], 0, call["option"]]
                pieces.append(b"".join(u32(w) for w in words) + bytes([0xFF, nulls]) + rows)
            write(out_dir, "fuzz_halftone_rows", f"{name.split('.')[0]}-{c['seed']}", bundle(pieces))
            index += 1
            kept += 1


def main():
    vector_dir, out_dir = sys.argv[1], sys.argv[2]
    colour_seeds(vector_dir, out_dir)
    series_seeds(vector_dir, out_dir)
    row_seeds(vector_dir, out_dir)


if __name__ == "__main__":
    main()
