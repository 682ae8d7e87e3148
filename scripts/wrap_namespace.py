#!/usr/bin/env python3
"""Puts the declarations of every header, source and fragment (.inc) of
imaging/ and importer/ into the library's versioned inline namespace.

    python3 scripts/wrap_namespace.py [--check] [ROOT]

Each file gets VX_NAMESPACE_BEGIN after its preamble (comments, includes,
pragmas) and VX_NAMESPACE_END after its last declaration. Global code and
`namespace Tintora {...}` alike go inside; what must stay at global scope
stays outside, the namespace closing before and reopening after it:
`namespace std` blocks and those of the platform stand-ins' namespaces
(forward declarations of their classes), specialisations of std templates, `extern "C"`
entry points, `main`, and includes of headers after the preamble. A
fragment (.inc) that some file includes inside braces is code of that
file, so it is left alone; any other fragment is wrapped like a header.

Files that already hold VX_NAMESPACE_BEGIN are skipped, so the script can
be re-run on a tree that gained files. The files it changes are then
formatted with clang-format. --check changes nothing and fails when a
file would be wrapped.
"""
import os
import re
import shutil
import subprocess
import sys

BEGIN = "VX_NAMESPACE_BEGIN"
END = "VX_NAMESPACE_END"
EXPORT_HEADER = "imaging/foundation/VxExport.h"
# Macros only: the export header defines the pair itself.
SKIP = {"imaging/foundation/VxExport.h", "imaging/foundation/VxVersion.h"}
FOLDERS = ("imaging", "importer")
SUFFIXES = (".h", ".cpp", ".inc")
# Namespaces that are not the library's: std, and those of the platform
# stand-ins (forward declarations of their classes stay theirs).
FOREIGN = {"std"}

TOKEN = re.compile(
    r"""
    (?P<ws>[ \t\r\f\v]+|\\\n)
  | (?P<nl>\n)
  | (?P<lcomment>//[^\n]*)
  | (?P<bcomment>/\*.*?\*/)
  | (?P<raw>(?:u8|u|U|L)?R"(?P<delim>[^()\\\s]{0,16})\(.*?\)(?P=delim)")
  | (?P<str>(?:u8|u|U|L)?"(?:\\.|[^"\\\n])*")
  | (?P<chr>(?:u8|u|U|L)?'(?:\\.|[^'\\\n])+')
  | (?P<num>\.?[0-9](?:[eEpP][+-]|'[0-9a-zA-Z_]|[0-9a-zA-Z_.])*)
  | (?P<id>[A-Za-z_][A-Za-z_0-9]*)
  | (?P<punct>::|.)
    """,
    re.S | re.X,
)


class Tok:
    __slots__ = ("kind", "text", "start", "end")

    def __init__(self, kind, text, start, end):
        self.kind, self.text, self.start, self.end = kind, text, start, end


def lex(src):
    """Tokens of src; a preprocessor directive (with its continuation lines
    and comments) is one 'pp' token."""
    toks = []
    pos = 0
    line_start = True
    n = len(src)
    while pos < n:
        if line_start:
            m = re.compile(r"[ \t]*#").match(src, pos)
            if m:
                end = pos
                # A directive runs to the first newline not escaped by a
                # backslash and not inside a block comment.
                i = m.end()
                while i < n:
                    c = src[i]
                    if c == "\\" and src.startswith("\n", i + 1):
                        i += 2
                    elif src.startswith("/*", i):
                        j = src.find("*/", i + 2)
                        i = n if j < 0 else j + 2
                    elif src.startswith("//", i):
                        j = src.find("\n", i)
                        i = n if j < 0 else j
                    elif c == "\n":
                        break
                    else:
                        i += 1
                end = i
                toks.append(Tok("pp", src[pos:end].strip(), pos, end))
                pos = end
                continue
        m = TOKEN.match(src, pos)
        kind = m.lastgroup
        if kind == "delim":
            kind = "raw"
        text = m.group(0)
        if kind == "nl":
            line_start = True
        elif kind != "ws":
            line_start = False
        if kind not in ("ws", "nl"):
            toks.append(Tok(kind, text, m.start(), m.end()))
        pos = m.end()
    return toks


def is_comment(t):
    return t.kind in ("lcomment", "bcomment")


def include_target(t):
    m = re.match(r'#\s*include\s*([<"])([^>"]+)[>"]', t.text)
    return (m.group(1), m.group(2)) if m else None


def conditional_step(t):
    m = re.match(r"#\s*(\w+)", t.text)
    word = m.group(1) if m else ""
    if word in ("if", "ifdef", "ifndef"):
        return 1
    if word == "endif":
        return -1
    return 0


def skip_balanced(toks, i, open_, close):
    """Index just past the bracket that closes toks[i] (an opening one)."""
    depth = 0
    while i < len(toks):
        t = toks[i]
        if t.kind == "punct":
            if t.text == open_:
                depth += 1
            elif t.text == close:
                depth -= 1
                if depth == 0:
                    return i + 1
        i += 1
    raise ValueError("unbalanced %s" % open_)


def code_index(toks, i):
    """The next code token (neither comment nor directive) from i."""
    while i < len(toks) and (is_comment(toks[i]) or toks[i].kind == "pp"):
        i += 1
    return i


def item_end(toks, i):
    """Index just past the declaration that starts at toks[i]: a ';' at
    brace depth 0, or a braced body not followed by more declarators."""
    first = i
    depth = 0
    while i < len(toks):
        t = toks[i]
        if t.kind == "punct":
            if t.text in "{([":
                depth += 1
            elif t.text in "})]":
                depth -= 1
                if depth == 0 and t.text == "}":
                    j = code_index(toks, i + 1)
                    if j < len(toks) and toks[j].text == ";":
                        return j + 1
                    if j < len(toks) and toks[j].kind == "id" and not starts_declaration(toks, j):
                        # struct S {...} s; keeps going to its ';'.
                        i += 1
                        continue
                    return i + 1
            elif t.text == ";" and depth == 0:
                return i + 1
        elif depth == 0 and i > first and t.text == "namespace":
            # A macro without a semicolon before it.
            return i
        i += 1
    return i


DECL_START = {
    "namespace", "template", "class", "struct", "union", "enum", "using", "typedef", "static", "inline", "extern",
    "constexpr", "consteval", "constinit", "void", "bool", "char", "int", "unsigned", "signed", "short", "long",
    "float", "double", "auto", "const", "volatile", "static_assert", "friend", "virtual", "explicit", "thread_local",
}


def starts_declaration(toks, j):
    return toks[j].text in DECL_START or toks[j].text.startswith(("VX_", "CVx", "SVx", "EVx", "IVx"))


def texts(toks, i, n):
    return [t.text for t in toks[i:i + n]]


def stays_global(toks, i, own_include):
    """Whether the declaration or directive at toks[i] must stay outside the
    namespace, and where it ends."""
    t = toks[i]
    if t.kind == "pp":
        inc = include_target(t)
        if inc and own_include(inc):
            return True, i + 1
        return False, i + 1
    words = texts(toks, i, 4)
    if words[0] == "namespace" and words[1] in FOREIGN:
        j = i + 2
        while toks[j].text != "{":
            j += 1
        return True, skip_balanced(toks, j, "{", "}")
    if words[0] == "extern" and toks[i + 1].kind == "str" and toks[i + 1].text == '"C"':
        if toks[i + 2].text == "{":
            return True, skip_balanced(toks, i + 2, "{", "}")
        return True, item_end(toks, i)
    if words[0] == "template" and words[1] == "<":
        j = skip_balanced(toks, i + 1, "<", ">")
        if j + 1 < len(toks) and toks[j].text in ("struct", "class", "union") and toks[j + 1].text in ("std", "::"):
            return True, item_end(toks, i)
    if words[0] in ("struct", "class") and words[1] == "std" and words[2] == "::":
        return True, item_end(toks, i)
    # main, with or without a return type before it.
    j = i
    while j < len(toks) and toks[j].kind == "id" and toks[j].text in ("int", "auto", "extern"):
        j += 1
    if j > i and j + 1 < len(toks) and toks[j].text == "main" and toks[j + 1].text == "(":
        return True, item_end(toks, i)
    return False, item_end(toks, i)


def line_start_of(src, pos):
    return src.rfind("\n", 0, pos) + 1


def line_end_of(src, pos):
    j = src.find("\n", pos)
    return len(src) if j < 0 else j + 1


def leading_comments_start(src, toks, i, floor):
    """Start of the comment block (no blank line inside) directly above
    toks[i], not before toks index floor."""
    start = line_start_of(src, toks[i].start)
    k = i - 1
    while k >= floor and is_comment(toks[k]):
        gap = src[toks[k].end:start]
        if gap.count("\n") > 1 or src[line_start_of(src, toks[k].start):toks[k].start].strip():
            break
        start = line_start_of(src, toks[k].start)
        k -= 1
    return start


def wrap(src, own_include, code_fragment):
    """src with its declarations in the namespace, or None when it has none
    (or is wrapped already)."""
    toks = lex(src)
    if any(t.kind == "id" and t.text == BEGIN for t in toks):
        return None
    # Top-level items: [kind, first token, end token, stays global,
    # conditional depth after it].
    items = []
    i = 0
    depth_pp = 0
    while i < len(toks):
        t = toks[i]
        if is_comment(t):
            i += 1
            continue
        glob, end = stays_global(toks, i, own_include)
        if t.kind == "pp":
            depth_pp += conditional_step(t)
        items.append(("pp" if t.kind == "pp" else "code", i, end, glob, depth_pp))
        i = end
    code = [k for k, it in enumerate(items) if it[0] == "code" and not it[3]]
    if not code:
        return None
    first, last = code[0], code[-1]
    # The namespace opens after the last directive (or global declaration)
    # of the preamble that leaves no conditional open (an #if around code stays inside), but
    # before a fragment that is code of this file.
    open_after = -1
    for k in range(first):
        it = items[k]
        inc = include_target(toks[it[1]]) if it[0] == "pp" else None
        if inc and code_fragment(inc):
            break
        if (it[0] == "pp" or it[3]) and it[4] == 0:
            open_after = k
    # It closes where the conditionals open at the last declaration close.
    close_after = last
    while items[close_after][4] > 0 and close_after + 1 < len(items):
        close_after += 1
    inserts = []
    if open_after >= 0:
        inserts.append((line_end_of(src, toks[items[open_after][2] - 1].end - 1), "\n%s\n\n" % BEGIN))
    else:
        inserts.append((leading_comments_start(src, toks, items[first][1], 0), "%s\n\n" % BEGIN))
    # A run of global items inside closes and reopens the namespace.
    k = first + 1
    while k < close_after:
        if items[k][3]:
            run = k
            while k + 1 < close_after and items[k + 1][3]:
                k += 1
            start = leading_comments_start(src, toks, items[run][1], items[run - 1][2])
            inserts.append((start, "%s\n\n" % END))
            inserts.append((line_end_of(src, toks[items[k][2] - 1].end - 1), "\n%s\n" % BEGIN))
        k += 1
    inserts.append((line_end_of(src, toks[items[close_after][2] - 1].end - 1), "\n%s\n" % END))
    out = []
    prev = 0
    for pos, text in sorted(inserts, key=lambda p: p[0]):
        out.append(src[prev:pos])
        if pos > 0 and not src[:pos].endswith("\n"):
            out.append("\n")
        out.append(text)
        prev = pos
    out.append(src[prev:])
    result = "".join(out)
    # One blank line on either side of each macro.
    result = re.sub(r"\n{3,}((?:%s|%s)\n)" % (BEGIN, END), r"\n\n\1", result)
    result = re.sub(r"([^\n])\n((?:%s|%s)\n)" % (BEGIN, END), r"\1\n\n\2", result)
    result = re.sub(r"((?:%s|%s)\n)\n*(?=.)" % (BEGIN, END), r"\1\n", result)
    if not includes_export(toks):
        result = add_export_include(result)
    return result


def includes_export(toks):
    return any(t.kind == "pp" and include_target(t) == ('"', EXPORT_HEADER) for t in toks)


def add_export_include(src):
    """The export header joins the last include of the preamble (clang-format
    sorts it into its block), or follows #pragma once."""
    toks = lex(src)
    anchor = None
    depth = 0
    for t in toks:
        if t.kind == "id" and t.text == BEGIN:
            break
        if t.kind == "pp":
            depth += conditional_step(t)
            # Not inside a conditional of the preamble.
            if depth == 0 and (include_target(t) or re.match(r"#\s*pragma\s+once", t.text)):
                anchor = t
    line = '#include "%s"\n' % EXPORT_HEADER
    if anchor is None:
        return line + src
    pos = line_end_of(src, anchor.end - 1)
    inc = include_target(anchor)
    if inc and inc[0] == '"':
        return src[:pos] + line + src[pos:]
    return src[:pos] + "\n" + line + src[pos:]


def library_files(root):
    out = []
    for folder in FOLDERS:
        for dirpath, dirnames, filenames in os.walk(os.path.join(root, folder)):
            dirnames.sort()
            for f in sorted(filenames):
                if f.endswith(SUFFIXES):
                    rel = os.path.relpath(os.path.join(dirpath, f), root).replace(os.sep, "/")
                    if rel not in SKIP:
                        out.append(rel)
    return out


def platform_namespaces(root):
    names = set()
    for dirpath, dirnames, filenames in os.walk(os.path.join(root, "platform")):
        for f in filenames:
            if f.endswith((".h", ".cpp")):
                with open(os.path.join(dirpath, f), encoding="utf-8") as fh:
                    names.update(re.findall(r"^\s*namespace\s+(\w+)(?:::\w+)*\s*\{", fh.read(), re.M))
    return names


def fragments_inside_braces(root, files):
    """Fragments that some file includes inside braces: code of that file."""
    inside = set()
    for rel in files:
        with open(os.path.join(root, rel), encoding="utf-8") as fh:
            toks = lex(fh.read())
        depth = 0
        for t in toks:
            if t.kind == "punct" and t.text == "{":
                depth += 1
            elif t.kind == "punct" and t.text == "}":
                depth -= 1
            elif t.kind == "pp" and depth > 0:
                inc = include_target(t)
                if inc and inc[1].endswith(".inc"):
                    inside.add(inc[1])
    return inside


def main(argv):
    check = "--check" in argv
    args = [a for a in argv if not a.startswith("--")]
    root = os.path.abspath(args[0] if args else os.path.join(os.path.dirname(__file__), ".."))
    files = library_files(root)
    FOREIGN.update(platform_namespaces(root))
    code_fragments = fragments_inside_braces(root, files)

    def own_include(inc):
        # An include after the preamble is the including file's code only
        # when it is a fragment meant to be read inside it.
        return not (inc[1].endswith(".inc") and inc[1] in code_fragments)

    changed = []
    for rel in files:
        if rel in code_fragments:
            continue
        path = os.path.join(root, rel)
        with open(path, encoding="utf-8") as fh:
            src = fh.read()
        out = wrap(src, own_include, lambda inc: inc[1] in code_fragments)
        if out is None or out == src:
            continue
        changed.append(rel)
        if not check:
            with open(path, "w", encoding="utf-8") as fh:
                fh.write(out)
    if check:
        for rel in changed:
            print("not wrapped: %s" % rel)
        print("wrap: %d files to wrap" % len(changed))
        return 1 if changed else 0
    if changed:
        fmt = shutil.which("clang-format-14") or shutil.which("clang-format")
        if fmt:
            for k in range(0, len(changed), 50):
                subprocess.run([fmt, "-i", "--style=file"] + changed[k:k + 50], cwd=root, check=True)
        else:
            print("wrap: no clang-format found; format the changed files", file=sys.stderr)
    print("wrap: %d files wrapped" % len(changed))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
