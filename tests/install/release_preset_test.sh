#!/bin/sh
# The release preset builds only what is installed: configured into a
# temporary folder, every program and module its build would link is one that
# cmake --install puts in place (the static libraries are linked into them),
# so no test, benchmark or tool is built; and it builds with Ninja, on every core.
#   release_preset_test.sh CMAKE SOURCE_DIR
set -eu
cmake=$1 source=$2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "release_preset_test: $*" >&2; exit 1; }

command -v ninja >/dev/null 2>&1 || fail "ninja is not installed (Debian's ninja-build, tools/install-deps)"
cd "$source"
"$cmake" --preset release -B "$work/build" >"$work/configure.log" 2>&1 || { cat "$work/configure.log" >&2; fail "cmake --preset release failed"; }
grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$work/build/CMakeCache.txt" || fail "the release preset does not build with Ninja"

# Each linked program or module, by its path in the build.
ninja -C "$work/build" -t targets all | sed -n 's/^\([^:]*\): CXX_\(EXECUTABLE\|MODULE_LIBRARY\|SHARED_LIBRARY\)_LINKER.*/\1/p' \
  | sort -u >"$work/linked"
[ -s "$work/linked" ] || fail "no program in the release build"
grep -qx dftperiod "$work/linked" || fail "the release build does not build dftperiod"
status=0
while read -r output; do
  name=$(basename "$output")
  if ! grep -rqF --include=cmake_install.cmake -e "$name" "$work/build"; then
    echo "release_preset_test: the release build links $output, which cmake --install does not install" >&2
    status=1
  fi
done <"$work/linked"
[ $status -eq 0 ] && echo "release_preset_test: the release build links $(tr '\n' ' ' <"$work/linked")and installs each"
exit $status
