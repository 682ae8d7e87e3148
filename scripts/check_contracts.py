#!/usr/bin/env python3
"""Lists every exported declaration (a VX_API class, or a VX_API function or
object at namespace scope) in the headers of imaging/ and importer/ that has
no /// comment block directly above it, and fails when there is one.

    python3 scripts/check_contracts.py [ROOT]
"""
import os
import sys

# No __pycache__ beside the scripts.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from wrap_namespace import FOLDERS, is_comment, lex  # noqa: E402

CLASS_KEYS = ("class", "struct", "union")


def exported_declarations(src):
    """(line, kind, name, documented) of each exported declaration."""
    toks = lex(src)
    out = []
    scopes = []  # one entry per open brace: True for a namespace or extern block
    start = 0  # first token of the current declaration
    for i, t in enumerate(toks):
        if t.kind == "pp" or is_comment(t) or t.text in ("VX_NAMESPACE_BEGIN", "VX_NAMESPACE_END"):
            if start == i:
                start = i + 1
            continue
        if t.kind == "punct" and t.text in "{};":
            if t.text == "{":
                head = [x.text for x in toks[start:i] if x.kind != "pp" and not is_comment(x)]
                scopes.append(bool(head) and (head[0] in ("namespace", "inline") or head[0] == "extern" and len(head) == 2))
            elif t.text == "}" and scopes:
                scopes.pop()
            start = i + 1
            continue
        if t.kind == "id" and t.text == "VX_API" and all(scopes):
            decl = _declaration(toks, start, i)
            if decl:
                kind, name = decl
                out.append((_line(src, toks[start].start), kind, name, _documented(src, toks, start)))
    return out


def _declaration(toks, start, api):
    j = start
    if toks[j].text == "template":
        depth = 0
        while j < api:
            if toks[j].text == "<":
                depth += 1
            elif toks[j].text == ">":
                depth -= 1
                if depth == 0:
                    j += 1
                    break
            j += 1
    if toks[j].text in CLASS_KEYS and j + 1 == api:
        # class VX_API Name ... {  (a forward declaration ends at ';')
        k = api + 1
        name = toks[k].text if k < len(toks) else "?"
        while k < len(toks) and toks[k].text not in ("{", ";"):
            k += 1
        if k < len(toks) and toks[k].text == "{":
            return "class", name
        return None
    # A function or object: its name is the identifier before the first '('
    # (or before '=' / ';' for an object).
    k = api + 1
    name = None
    while k < len(toks) and toks[k].text not in ("(", ";", "=", "{"):
        if toks[k].text == "operator":
            k += 1
            name = "operator"
            if toks[k].text == "(":
                name, k = "operator()", k + 2
            while k < len(toks) and toks[k].text != "(":
                name += toks[k].text
                k += 1
            break
        if toks[k].kind == "id":
            name = toks[k].text
        k += 1
    if k < len(toks) and toks[k].text == "(" and name:
        return "function", name
    return ("object", name) if name else None


def _line(src, pos):
    return src.count("\n", 0, pos) + 1


def _documented(src, toks, start):
    """Whether /// lines end on the line right above toks[start]."""
    k = start - 1
    if k < 0 or not (toks[k].kind == "lcomment" and toks[k].text.startswith("///")):
        return False
    return _line(src, toks[start].start) - _line(src, toks[k].start) == 1


def main(argv):
    root = os.path.abspath(argv[0] if argv else os.path.join(os.path.dirname(__file__), ".."))
    missing = []
    total = 0
    for folder in FOLDERS:
        for dirpath, dirnames, filenames in os.walk(os.path.join(root, folder)):
            dirnames.sort()
            for f in sorted(filenames):
                if not f.endswith(".h"):
                    continue
                path = os.path.join(dirpath, f)
                rel = os.path.relpath(path, root).replace(os.sep, "/")
                with open(path, encoding="utf-8") as fh:
                    decls = exported_declarations(fh.read())
                total += len(decls)
                missing += ["%s:%d: %s %s" % (rel, line, kind, name) for line, kind, name, ok in decls if not ok]
    for m in missing:
        print("no /// contract: %s" % m)
    print("contracts: %d exported declarations, %d without a /// contract" % (total, len(missing)))
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
