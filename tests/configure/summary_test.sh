#!/bin/sh
# Configures the source without the companion, as a machine without its
# libraries would build it, and checks what the summary and left-out.txt
# (which make plots and make bench read) tell: every part that stands on the
# companion says the companion is what it needs.
#   summary_test.sh CMAKE SOURCE_DIR
set -eu
cmake=$1 source=$2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "summary_test: $*" >&2; exit 1; }

"$cmake" -S "$source" -B "$work/build" -DDFT_COMPANION=OFF -DDFT_TESTS=OFF >"$work/summary.txt" 2>&1 \
  || fail "the configure failed: $(cat "$work/summary.txt")"
grep -q '  built:    the dialogue dftperiod' "$work/summary.txt" || fail "the dialogue is not said to be built"
for part in 'the companion command dftkit' 'the Python module dftperiod' 'the prewhitening benchmark'; do
  line=$(grep -A1 "  left out: $part" "$work/summary.txt" | tail -n 1)
  case $line in
    *'libcairo2-dev'*'configure with -DDFT_COMPANION=ON)') ;;
    *) fail "'$part' left out says: $line" ;;
  esac
done
grep -q '^python: .*-DDFT_COMPANION=ON$' "$work/build/left-out.txt" || fail "left-out.txt: $(cat "$work/build/left-out.txt")"
