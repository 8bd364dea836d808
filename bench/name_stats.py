#!/usr/bin/env python3
"""The shape of a real tree, for the generator of bench/huge_records.hpp:
name lengths, the share of folders and of hard-linked files, entries per
folder, how many name bytes neighbours share (sorted by bytes, and in the
listing order), and what front-coding each folder's sorted names in blocks of
8, 16 and 32 would leave of the bytes (as bench/front_coding.hpp codes them).

    bench/name_stats.py [ROOT...]      (default: /usr)
"""
import os
import stat
import sys
from collections import Counter

BINS = [(1, 4), (5, 9), (10, 14), (15, 19), (20, 24), (25, 29), (30, 39), (40, 49),
        (50, 63), (64, 99), (100, 149), (150, 255)]
BLOCKS = (8, 16, 32)


def varint_bytes(v):
    return 1 if v < 0x80 else 2 if v < 0x4000 else 3


def shared(a, b):
    n = min(len(a), len(b))
    i = 0
    while i < n and a[i] == b[i]:
        i += 1
    return i


def measure(root):
    lengths = Counter()
    fanout = Counter()
    folders = files = linked = 0
    raw = shared_sorted = shared_listed = 0
    coded = dict.fromkeys(BLOCKS, 0)
    for path, dirs, names in os.walk(os.fsencode(root)):
        folders += 1
        entries = dirs + names
        fanout[len(entries).bit_length()] += 1
        for name in names:
            try:
                st = os.lstat(os.path.join(path, name))
            except OSError:
                continue
            if st.st_nlink > 1 and not stat.S_ISLNK(st.st_mode):
                linked += 1
        files += len(names)
        for a, b in zip([b""] + entries, entries):
            shared_listed += shared(a, b)
        entries = sorted(entries)
        for i, name in enumerate(entries):
            lengths[len(name)] += 1
            raw += len(name)
            common = shared(entries[i - 1], name) if i else 0
            shared_sorted += common
            for block in BLOCKS:
                if i % block == 0:
                    coded[block] += 4 + varint_bytes(len(name)) + len(name)
                else:
                    rest = len(name) - common
                    coded[block] += varint_bytes(common) + varint_bytes(rest) + rest
    total = folders + files
    names = sum(lengths.values())
    print(f"{root}: {total} entries, {folders} folders ({100 * folders / total:.2f} %), "
          f"{linked} hard-linked files ({100 * linked / total:.3f} %)")
    print(f"  name bytes {raw}, mean {raw / max(1, names):.2f}; shared with the name before: "
          f"{100 * shared_sorted / max(1, raw):.1f} % sorted, {100 * shared_listed / max(1, raw):.1f} % as listed")
    print("  front-coded: " + ", ".join(f"blocks of {b}: {100 * c / max(1, raw):.1f} %" for b, c in coded.items()))
    for lo, hi in BINS:
        count = sum(v for k, v in lengths.items() if lo <= k <= hi)
        print(f"  length {lo:3}-{hi:3}: {count:9} {100 * count / max(1, names):6.2f} %")
    print("  entries per folder: " + ", ".join(
        f"{'0' if k == 0 else f'{1 << (k - 1)}-{(1 << k) - 1}'}: {v}" for k, v in sorted(fanout.items())))


if __name__ == "__main__":
    for root in sys.argv[1:] or ["/usr"]:
        measure(root)
