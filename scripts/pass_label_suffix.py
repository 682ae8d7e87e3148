#!/usr/bin/env python3
"""Finds a suffix that gives a readable pass label a required name key.

Some shader passes are known only by their name key (the CRC-32 register of
the upper-cased name: reflected polynomial 0xEDB88320, start 0xFFFFFFFF, no
final inversion). The pass table gives each a readable label whose key is
the pass key: the label followed by seven characters from A-Z, 0-9 and "_",
found here by meeting in the middle (three characters forward from the
label's register, four backward from the key). The smallest suffix wins, so
the result is the same on every run.

Usage: pass_label_suffix.py LABEL KEY [LABEL KEY ...]
       e.g. pass_label_suffix.py GreyOffset_ 0x0E8D0B34
Prints one line per pair: the full label and its key.
"""
import itertools
import sys

ALPHABET = b"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_"
FORWARD = 3
BACKWARD = 4


def table():
    t = []
    for i in range(256):
        c = i
        for _ in range(8):
            c = (c >> 1) ^ (0xEDB88320 if c & 1 else 0)
        t.append(c)
    return t


T = table()
# The top byte of each table entry is distinct, which makes a step invertible.
TOP = {v >> 24: i for i, v in enumerate(T)}


def step(crc, b):
    return (crc >> 8) ^ T[(crc ^ b) & 0xFF]


def unstep(crc, b):
    i = TOP[crc >> 24]
    return (((crc ^ T[i]) << 8) & 0xFFFFFFFF) | ((i ^ b) & 0xFF)


def key(name):
    crc = 0xFFFFFFFF
    for b in name.upper().encode("ascii"):
        crc = step(crc, b)
    return crc


def find_suffix(label, target):
    start = key(label)
    forward = {}
    for combo in itertools.product(ALPHABET, repeat=FORWARD):
        crc = start
        for b in combo:
            crc = step(crc, b)
        forward.setdefault(crc, []).append(bytes(combo))
    best = None
    for combo in itertools.product(ALPHABET, repeat=BACKWARD):
        crc = target
        for b in reversed(combo):
            crc = unstep(crc, b)
        for head in forward.get(crc, ()):
            s = (head + bytes(combo)).decode("ascii")
            if best is None or s < best:
                best = s
    return best


def main(argv):
    if len(argv) < 3 or len(argv) % 2 == 0:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    for label, text in zip(argv[1::2], argv[2::2]):
        target = int(text, 16)
        suffix = find_suffix(label, target)
        if suffix is None:
            print(f"{label}: no suffix of {FORWARD + BACKWARD} characters", file=sys.stderr)
            return 1
        full = label + suffix
        assert key(full) == target
        print(f"{full} 0x{target:08X}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
