#!/usr/bin/env python3
"""Fails when an object compiled without AVX-class flags holds a VEX- or
EVEX-encoded instruction.

Only files named Name_<ISA>.cpp get instruction-set flags; everything else
must run on any x86-64 processor. A stray target attribute, an inline
assembly block or a header that forces AVX code would otherwise only show
up as an illegal instruction on a user's older machine.

  check_baseline_isa.py BUILD_DIR   checks every object of BUILD_DIR's
                                    compile_commands.json
  check_baseline_isa.py --self-test plants a VEX object and a clean one
"""
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile

# Flags that let the compiler emit VEX or EVEX code. SSE2 to SSE4.2 and
# POPCNT are legacy encodings and keep an object baseline-clean.
VEX_FLAG = re.compile(r"^-m(avx|fma|f16c|bmi|lzcnt|movbe|amx|vaes|vpclmul|gfni|xop|fma4)"
                      r"|^-march=(?!x86-64$)|^-mtune=native$")

# Legacy prefixes that may stand before a VEX/EVEX escape byte. A REX
# prefix cannot: in 64-bit code C4/C5 and 62 after it are other opcodes.
LEGACY_PREFIXES = {"26", "2e", "36", "3e", "64", "65", "66", "67", "f0", "f2", "f3"}
VEX_ESCAPES = {"c4": "VEX", "c5": "VEX", "62": "EVEX"}

# objdump -d -w line: "  1a:\tc5 f8 77             \tvzeroupper"
INSN = re.compile(r"^\s*([0-9a-f]+):\t((?:[0-9a-f]{2} )+)\s*\t(.*)$")


def command_args(entry):
    if "arguments" in entry:
        return list(entry["arguments"])
    return shlex.split(entry["command"])


def object_path(entry, args):
    out = entry.get("output")
    if out is None and "-o" in args:
        out = args[args.index("-o") + 1]
    if out is None:
        return None
    return out if os.path.isabs(out) else os.path.join(entry["directory"], out)


def has_vex_flags(args):
    return any(VEX_FLAG.search(a) for a in args)


def vex_instructions(obj):
    """(offset, kind, text) of every VEX/EVEX instruction in obj's code."""
    dump = subprocess.run(["objdump", "-d", "-w", obj], capture_output=True, text=True, check=True).stdout
    found = []
    for line in dump.splitlines():
        m = INSN.match(line)
        if not m:
            continue
        code = m.group(2).split()
        i = 0
        while i < len(code) and code[i] in LEGACY_PREFIXES:
            i += 1
        if i < len(code) and code[i] in VEX_ESCAPES:
            found.append((m.group(1), VEX_ESCAPES[code[i]], m.group(3).strip()))
    return found


def check(compile_commands):
    with open(compile_commands) as f:
        entries = json.load(f)
    checked = 0
    failures = 0
    for entry in entries:
        args = command_args(entry)
        if has_vex_flags(args):
            continue
        obj = object_path(entry, args)
        if obj is None or not os.path.exists(obj):
            print(f"baseline ISA check: no object for {entry['file']}", file=sys.stderr)
            failures += 1
            continue
        checked += 1
        bad = vex_instructions(obj)
        if bad:
            failures += 1
            print(f"{obj}: {len(bad)} VEX/EVEX instruction(s) in an object built without AVX flags "
                  f"(source {entry['file']})", file=sys.stderr)
            for off, kind, text in bad[:5]:
                print(f"  {off}: {kind} {text}", file=sys.stderr)
    if checked == 0:
        print("baseline ISA check: no baseline object found", file=sys.stderr)
        return 1
    print(f"baseline ISA check: {checked} objects, {failures} failing")
    return 1 if failures else 0


def self_test():
    """The check must pass a clean object and fail a planted AVX one."""
    cases = [
        ("clean.cpp", "float f(const float* a) { return a[0] * a[1]; }\n", [], 0),
        ("attr.cpp", "typedef float v8 __attribute__((vector_size(32)));\n"
                   "__attribute__((target(\"avx2\"))) v8 f(v8 a, v8 b) { return a * b; }\n", [], 1),
        ("asm.cpp", "void f(void) { __asm__ volatile(\".byte 0x62,0xf1,0x7c,0x48,0x28,0xc1\"); }\n", [], 1),
        # Flagged objects are not looked at.
        ("flagged.cpp", "typedef float v8 __attribute__((vector_size(32)));\n"
                      "v8 f(v8 a, v8 b) { return a * b; }\n", ["-mavx2"], 0),
    ]
    ok = True
    with tempfile.TemporaryDirectory() as tmp:
        entries = []
        for name, text, flags, _ in cases:
            src = os.path.join(tmp, name)
            obj = src + ".o"
            with open(src, "w") as f:
                f.write(text)
            args = ["c++", "-O2", *flags, "-c", src, "-o", obj]
            subprocess.run(args, check=True)
            entries.append({"directory": tmp, "file": src, "arguments": args, "output": obj})
        # Each case beside the clean object, so that a database is never empty.
        for entry, (name, _, _, expect) in zip(entries, cases):
            db = os.path.join(tmp, "compile_commands.json")
            with open(db, "w") as f:
                json.dump([entries[0], entry], f)
            with open(os.devnull, "w") as quiet:
                saved = sys.stdout, sys.stderr
                sys.stdout = sys.stderr = quiet
                try:
                    got = check(db)
                finally:
                    sys.stdout, sys.stderr = saved
            if got != expect:
                print(f"baseline ISA self-test: {name} gave {got}, expected {expect}", file=sys.stderr)
                ok = False
    print("baseline ISA self-test: " + ("ok" if ok else "FAILED"))
    return 0 if ok else 1


def main(argv):
    if argv == ["--self-test"]:
        return self_test()
    if len(argv) != 1:
        print(__doc__, file=sys.stderr)
        return 2
    return check(os.path.join(argv[0], "compile_commands.json"))


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
