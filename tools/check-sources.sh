#!/usr/bin/env bash
# The measured tables in the vignettes and the README are those stored in tools/results/.
# Every compiled unit opens with strict_fp.h and closes with strict_fp_end.h, so that all of its
# code is compiled under the package's floating-point rules. Every source file opens with a
# comment saying what it holds, and no function is longer than 120 lines.
set -u
status=0
for f in src/*.cpp src/*.h; do
  case "$(head -n1 "$f")" in
    //*) ;;
    *) echo "$f: must open with a comment saying what it holds" >&2; status=1 ;;
  esac
done
long=$(awk -v limit=120 -f tools/function-lengths.awk src/*.cpp src/*.h)
if [ -n "$long" ]; then
  echo "$long" | sed 's/$/ (at most 120: cut it into functions of its own)/' >&2
  status=1
fi
for f in src/*.cpp; do
  first=$(grep -m1 '^#include' "$f")
  last=$(grep '^#include' "$f" | tail -n1)
  if [ "$first" != '#include "strict_fp.h"' ]; then
    echo "$f: the first include must be strict_fp.h" >&2; status=1
  fi
  if [ "$last" != '#include "strict_fp_end.h"' ] || [ "$(grep -v '^[[:space:]]*$' "$f" | tail -n1)" != "$last" ]; then
    echo "$f: must end with #include \"strict_fp_end.h\"" >&2; status=1
  fi
done
Rscript tools/write-tables.R --check || status=1
exit $status
