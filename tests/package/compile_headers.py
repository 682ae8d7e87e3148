#!/usr/bin/env python3
"""Installs the build tree to a scratch prefix and compiles every installed
header alone against it, so a user header that needs an uninstalled one, or
that is not self-contained, or that warns (a -Wpsabi note counts), fails.

    compile_headers.py --cmake CMAKE --build BUILD_DIR --prefix SCRATCH --cxx CXX
"""
import argparse
import concurrent.futures
import os
import shutil
import subprocess
import sys
import tempfile

FLAGS = ["-std=c++20", "-Wall", "-Wextra", "-Werror", "-fsyntax-only"]


def compile_one(cxx, include_dir, header, scratch):
    src = os.path.join(scratch, header.replace("/", "__") + ".cpp")
    with open(src, "w", encoding="utf-8") as fh:
        fh.write('#include "%s"\n' % header)
    run = subprocess.run([cxx] + FLAGS + ["-I", include_dir, src], capture_output=True, text=True)
    # Any diagnostic fails, notes included.
    text = (run.stdout + run.stderr).strip()
    return header, run.returncode == 0 and not text, text


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cmake", required=True)
    ap.add_argument("--build", required=True)
    ap.add_argument("--prefix", required=True)
    ap.add_argument("--cxx", required=True)
    args = ap.parse_args()

    shutil.rmtree(args.prefix, ignore_errors=True)
    subprocess.run([args.cmake, "--install", args.build, "--prefix", args.prefix], check=True, stdout=subprocess.DEVNULL)
    include_dir = os.path.join(args.prefix, "include", "tintora")
    headers = []
    for dirpath, _, files in os.walk(include_dir):
        for f in files:
            if f.endswith(".h"):
                headers.append(os.path.relpath(os.path.join(dirpath, f), include_dir).replace(os.sep, "/"))
    headers.sort()
    if not headers:
        print("no header installed under %s" % include_dir)
        return 1
    failed = []
    with tempfile.TemporaryDirectory() as scratch:
        with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 4) as pool:
            for header, ok, text in pool.map(lambda h: compile_one(args.cxx, include_dir, h, scratch), headers):
                if not ok:
                    failed.append(header)
                    print("FAILED %s\n%s\n" % (header, "\n".join(text.splitlines()[:15])))
    print("headers: %d installed, %d compile alone, %d fail" % (len(headers), len(headers) - len(failed), len(failed)))
    for h in failed:
        print("  fails alone: %s" % h)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
