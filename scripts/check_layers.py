#!/usr/bin/env python3
"""Fails when a header of platform/, imaging/ or importer/ includes one of a
higher layer:

    platform <- foundation <- kernels, storage, script <- framebuffer
             <- grading <- masks <- markup <- cpuengine <- gpuengine
    importer on framebuffer

    python3 scripts/check_layers.py [ROOT]
"""
import os
import re
import sys

# Layers of equal rank may include each other; the importer sits on the
# frame buffers and nothing of the library sits on it.
RANK = {
    "platform": 0,
    "imaging/foundation": 1,
    "imaging/kernels": 2,
    "imaging/storage": 2,
    "imaging/script": 2,
    "imaging/framebuffer": 3,
    "importer": 3.5,
    "imaging/grading": 4,
    "imaging/masks": 5,
    "imaging/markup": 6,
    "imaging/cpuengine": 7,
    "imaging/gpuengine": 8,
}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def layer(path):
    for name in sorted(RANK, key=len, reverse=True):
        if path == name or path.startswith(name + "/"):
            return name
    return None


def main(argv):
    root = os.path.abspath(argv[0] if argv else os.path.join(os.path.dirname(__file__), ".."))
    bad = []
    checked = 0
    for top in ("platform", "imaging", "importer"):
        for dirpath, dirnames, filenames in os.walk(os.path.join(root, top)):
            dirnames.sort()
            for f in sorted(filenames):
                if not f.endswith(".h"):
                    continue
                rel = os.path.relpath(os.path.join(dirpath, f), root).replace(os.sep, "/")
                own = layer(rel)
                if own is None:
                    bad.append("%s: in no layer (add its folder to scripts/check_layers.py)" % rel)
                    continue
                checked += 1
                with open(os.path.join(root, rel), encoding="utf-8") as fh:
                    text = fh.read()
                for inc in INCLUDE.findall(text):
                    other = layer(inc)
                    if other is not None and RANK[other] > RANK[own] and other != own:
                        bad.append("%s includes %s (%s above %s)" % (rel, inc, other, own))
                    elif other == "importer" and own != "importer":
                        bad.append("%s includes %s (nothing sits on the importer)" % (rel, inc))
    for b in bad:
        print("layering: %s" % b)
    print("layering: %d headers checked, %d upward includes" % (checked, len(bad)))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
