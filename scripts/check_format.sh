#!/usr/bin/env bash
# Fails when a C or C++ file changed since the tree was last formatted as a
# whole (the last change to .clang-format) does not follow .clang-format.
# Without git history every file is checked.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh
FORMAT=clang-format-$VX_CLANG_VERSION
command -v "$FORMAT" >/dev/null || FORMAT=clang-format
pattern='\.(c|cpp|h|inc)$'
if base=$(git log -1 --format=%H -- .clang-format 2>/dev/null) && [ -n "$base" ]; then
  files=$( { git diff --name-only --diff-filter=ACMR "$base" --; git ls-files --others --exclude-standard; } | grep -E "$pattern" | sort -u || true)
  what="changed since $(git log -1 --format=%h "$base")"
else
  files=$(find imaging platform importer tests bench fuzz examples -type f | grep -E "$pattern" || true)
  what="in the tree"
fi
bad=0
count=0
for f in $files; do
  [ -f "$f" ] || continue
  count=$((count + 1))
  if ! "$FORMAT" --style=file --dry-run --Werror "$f" >/dev/null 2>&1; then
    echo "not formatted: $f (run: $FORMAT -i --style=file $f)"
    bad=1
  fi
done
echo "format: $count files $what checked"
exit $bad
