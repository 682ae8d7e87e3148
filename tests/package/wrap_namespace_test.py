#!/usr/bin/env python3
"""Checks of scripts/wrap_namespace.py: for each file shape, which lines end
up inside the versioned namespace and which stay global; that a wrapped file
is left alone; and, over a small tree, that fragments and the stand-ins'
namespaces are treated as the tree says.

    wrap_namespace_test.py [--cxx CXX]   (with a compiler, every result also compiles)
"""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
# No __pycache__ beside the scripts.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(ROOT, "scripts"))
import wrap_namespace as wrap  # noqa: E402

# (name, source, lines that must be inside, lines that must stay global)
CASES = [
    ("header", '#pragma once\n#include <cstdint>\n\n/// A key.\nclass CVxKey {};\nusing u8x = std::uint8_t;\n',
     ["class CVxKey {};", "/// A key.", "using u8x"], ["#include <cstdint>", "#pragma once"]),
    ("std block in the middle",
     "#include <functional>\n\nclass CVxKey {};\n\n// Hashed keys.\nnamespace std {\ntemplate <>\nstruct hash<CVxKey> {\n"
     "    size_t operator()(const CVxKey&) const { return 0; }\n};\n}  // namespace std\n\n"
     "inline bool Same(const CVxKey&, const CVxKey&) { return true; }\n",
     ["class CVxKey {};", "inline bool Same"], ["namespace std {", "struct hash<CVxKey> {", "// Hashed keys."]),
    ("std specialisation last",
     "#include <functional>\nstruct SVxId {\n    int v;\n};\ntemplate <>\nstruct std::hash<SVxId> {\n"
     "    size_t operator()(const SVxId& i) const { return i.v; }\n};\n",
     ["struct SVxId {"], ["struct std::hash<SVxId> {"]),
    ("C entry point and main",
     '#include <cstdio>\n\nextern "C" int VxEntry(void) { return 0; }\nstatic int Helper() { return VxEntry(); }\n'
     "int main() { return Helper(); }\n",
     ["static int Helper()"], ['extern "C" int VxEntry', "int main()"]),
    ("conditionals of the preamble and of the code",
     "#include <cstdint>\n#if defined(__SSE2__)\n#include <emmintrin.h>\n#endif\n\n#ifdef __AVX__\nvoid Avx();\n#endif\n"
     "void Plain();\n",
     ["#ifdef __AVX__", "void Avx();", "void Plain();"], ["#include <emmintrin.h>"]),
    ("a stand-in's forward declaration",
     "#pragma once\n#include <string>\n\nnamespace moxcore {\nclass Dir;\n}\n\n/// Scans.\nclass CVxScan {\n"
     "    const moxcore::Dir* m_pDir = nullptr;\n};\n",
     ["class CVxScan {"], ["namespace moxcore {", "class Dir;"]),
    ("an include after code", "#include <cstdint>\n\nvoid First();\n\n#include <vector>\n\nvoid Second(std::vector<int>&);\n",
     ["void First();", "void Second("], ["#include <vector>"]),
    ("strings and comments that look like code",
     '#include <cstring>\n\n// namespace std { is only a comment\nconst char* Text() { return "namespace std {"; }\n'
     'const char* Raw() { return R"x(})x"; }\nvoid After();\n',
     ["const char* Text()", "void After();"], []),
]


def inside(text, needle):
    """Whether the line holding needle is inside BEGIN ... END."""
    depth = 0
    for line in text.split("\n"):
        if line.strip() == wrap.BEGIN:
            depth += 1
        elif line.strip() == wrap.END:
            depth -= 1
        elif needle in line:
            return depth > 0
    raise AssertionError("%r not in the result" % needle)


def compiles(cxx, text, folder):
    src = os.path.join(folder, "case.cpp")
    with open(src, "w", encoding="utf-8") as fh:
        fh.write(text)
    run = subprocess.run([cxx, "-std=c++20", "-fsyntax-only", "-Wall", "-I", ROOT, src], capture_output=True, text=True)
    return run.returncode == 0, run.stderr


def check_cases(cxx, failures):
    wrap.FOREIGN.add("moxcore")
    with tempfile.TemporaryDirectory() as folder:
        for name, src, ins, outs in CASES:
            out = wrap.wrap(src, lambda inc: True, lambda inc: False)
            if out is None:
                failures.append("%s: not wrapped" % name)
                continue
            for needle in ins:
                if not inside(out, needle):
                    failures.append("%s: %r left global" % (name, needle))
            for needle in outs:
                if inside(out, needle):
                    failures.append("%s: %r put in the namespace" % (name, needle))
            if wrap.wrap(out, lambda inc: True, lambda inc: False) is not None:
                failures.append("%s: wrapped a second time" % name)
            if cxx and "main()" not in src:
                ok, err = compiles(cxx, out, folder)
                if not ok:
                    failures.append("%s: does not compile:\n%s" % (name, err))
    if wrap.wrap("#pragma once\n#define VX_ONLY_MACROS 1\n", lambda inc: True, lambda inc: False) is not None:
        failures.append("a file of macros only was wrapped")


def check_tree(failures):
    """A fragment read inside braces stays code of its includer; one read at
    file scope wraps itself; a stand-in's namespace is found under platform/."""
    files = {
        "platform/huemill/Hm.h": "#pragma once\nnamespace huemill {\nclass CHost {};\n}\n",
        "imaging/kernels/Inner.inc": "inline int InnerHelper() { return 1; }\n",
        "imaging/kernels/Outer.inc": "#include <cstring>\n\ninline int OuterHelper() { return 2; }\n",
        "imaging/kernels/K.cpp": '#include "imaging/kernels/Outer.inc"\n\nnamespace {\n#include "imaging/kernels/Inner.inc"\n}\n'
                                 "int K() { return InnerHelper() + OuterHelper(); }\n",
        "imaging/foundation/H.h": "#pragma once\nnamespace huemill {\nclass CHost;\n}\nclass CVxUser {};\n",
    }
    saved = set(wrap.FOREIGN)
    with tempfile.TemporaryDirectory() as root:
        for rel, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, rel)), exist_ok=True)
            with open(os.path.join(root, rel), "w", encoding="utf-8") as fh:
                fh.write(text)
        with open(os.devnull, "w") as null:
            old = sys.stdout
            sys.stdout = null
            try:
                wrap.main([root])
            finally:
                sys.stdout = old
        read = {rel: open(os.path.join(root, rel), encoding="utf-8").read() for rel in files}
        if read["imaging/kernels/Inner.inc"] != files["imaging/kernels/Inner.inc"]:
            failures.append("tree: a fragment read inside braces was wrapped")
        if not inside(read["imaging/kernels/Outer.inc"], "inline int OuterHelper"):
            failures.append("tree: a fragment read at file scope was not wrapped")
        if inside(read["imaging/kernels/K.cpp"], '#include "imaging/kernels/Outer.inc"'):
            failures.append("tree: the self-wrapping fragment is included inside the namespace")
        if not inside(read["imaging/kernels/K.cpp"], "int K()"):
            failures.append("tree: the source's code was left global")
        if inside(read["imaging/foundation/H.h"], "class CHost;"):
            failures.append("tree: the stand-in's forward declaration went into the namespace")
        if read["platform/huemill/Hm.h"] != files["platform/huemill/Hm.h"]:
            failures.append("tree: a stand-in was wrapped")
    wrap.FOREIGN.clear()
    wrap.FOREIGN.update(saved)


def main(argv):
    cxx = argv[argv.index("--cxx") + 1] if "--cxx" in argv else None
    failures = []
    check_cases(cxx, failures)
    check_tree(failures)
    for f in failures:
        print("FAILED %s" % f)
    print("wrap_namespace: %d cases, %d failures" % (len(CASES), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
