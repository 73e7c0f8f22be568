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

# With the companion but without the report's plotting library, the summary
# says the report is left out and how to bring the library.
"$cmake" -S "$source" -B "$work/no-plotting" -DDFT_COMPANION=ON -DDFT_TESTS=OFF -DDFT_PYTHON=OFF \
  -DDFT_UPLOT_DIR="$work/none" >"$work/no-plotting.txt" 2>&1 || fail "the configure failed: $(cat "$work/no-plotting.txt")"
grep -q '  built:    the companion command dftkit' "$work/no-plotting.txt" || fail "the companion is not said to be built"
line=$(grep -A1 '  left out: the interactive report (dftkit report)' "$work/no-plotting.txt" | tail -n 1)
case $line in
  *'run tools/install-deps test, which installs uPlot with npm into third_party/uplot, then configure again)') ;;
  *) fail "the report left out says: $line" ;;
esac
grep -q '^report: .*tools/install-deps test' "$work/no-plotting/left-out.txt" || fail "left-out.txt: $(cat "$work/no-plotting/left-out.txt")"
