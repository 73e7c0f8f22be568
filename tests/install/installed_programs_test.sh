#!/bin/sh
# Installs a build into a temporary prefix, stripped as the README says,
# and runs what was installed from another folder: both programs' --version,
# the dialogue on the installed sample data set (its spectrum byte for byte
# the fixture's), dftkit's bash completion, the guide with every page and
# sample file its links name, the Python package, and the man pages as man
# shows them, with their examples and the installed guide they point to.
# Exits 77 (a skip) when man or the pages are not there to check.
#   installed_programs_test.sh CMAKE BUILD_DIR VERSION FIXTURE_SPECTRUM SOURCE_DIR [PYTHON]
set -eu
cmake=$1 build=$2 version=$3 fixture=$4 source=$5 python=${6:-}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
"$cmake" --install "$build" --prefix "$prefix" --strip >/dev/null

fail() { echo "installed_programs_test: $*" >&2; exit 1; }

mkdir "$work/elsewhere"
cd "$work/elsewhere"
for program in dftperiod dftkit; do
  told=$("$prefix/bin/$program" --version) || fail "$program --version failed"
  [ "$told" = "$program $version" ] || fail "$program --version printed '$told'"
done

cp "$prefix/share/doc/dftperiod/examples/ESTEL.DAT" .
printf 'ESTEL.DAT\n200\nESPECTRE.DAT\n500\nN\nN\n' | "$prefix/bin/dftperiod" >/dev/null \
  || fail "the installed dialogue did not end with status 0"
cmp -s ESPECTRE.DAT "$fixture" || fail "the installed dialogue's spectrum differs from $fixture"

# --strip leaves no symbol table and no debugging sections in the programs.
for program in dftperiod dftkit; do
  sections=$(readelf -S -W "$prefix/bin/$program") || fail "readelf cannot read the installed $program"
  if printf '%s\n' "$sections" | grep -qE ' \.(symtab|debug_[a-z]+) '; then
    fail "the installed $program is not stripped"
  fi
done

# The guide: the README and every page of docs/, the sample files, and each
# file a page links to that the source holds.
guide=$prefix/share/doc/dftperiod
[ -f "$guide/README.md" ] || fail "no README.md in $guide"
for page in "$source"/docs/*.md "$source"/examples/ESTEL.DAT "$source"/examples/v1234.csv "$source"/examples/tess_lc.fits "$source"/examples/stars.csv; do
  installed=$guide/${page#"$source"/}
  cmp -s "$page" "$installed" || fail "$installed is not the source's ${page#"$source"/}"
done
for page in "$guide"/README.md "$guide"/docs/*.md; do
  relative=${page#"$guide"/}
  folder=$(dirname "$relative")
  # Each link "](target)" or "](target#anchor)" that is not a web address.
  for target in $(grep -o '](\([^)#:]*\)[)#]' "$page" | sed 's/^](//; s/[)#]$//' | sort -u); do
    [ -n "$target" ] || continue
    if [ -e "$source/$folder/$target" ] && [ ! -e "$guide/$folder/$target" ]; then
      fail "$relative links to $target, which is not installed"
    fi
  done
done

# The Python package, from the prefix's site-packages.
if [ -n "$python" ] && [ -d "$build/python/dftperiod" ]; then
  site=$(echo "$prefix"/lib/python3*/site-packages)
  told=$(PYTHONPATH=$site "$python" -c 'import dftperiod; print(dftperiod.__version__, dftperiod.__file__)') \
    || fail "the installed Python package does not import"
  [ "$told" = "$version $site/dftperiod/__init__.py" ] || fail "the installed Python package says '$told'"
fi

# A build with the report holds the plotting library's licence beside the
# guide, and the installed dftkit writes a page that carries it.
if ! grep -q '^report:' "$build/left-out.txt" 2>/dev/null; then
  grep -q 'Permission is hereby granted' "$prefix/share/doc/dftperiod/uPlot.LICENSE" 2>/dev/null \
    || fail "no uPlot.LICENSE beside the guide in $prefix/share/doc/dftperiod"
  "$prefix/bin/dftkit" report ESTEL.DAT --count 1 -o report.html || fail "the installed dftkit report failed"
  grep -q 'Permission is hereby granted' report.html || fail "the installed dftkit's page lacks the licence"
fi

# The bash completion where bash-completion looks, completing with the
# installed program's own help.
completion=$prefix/share/bash-completion/completions/dftkit
[ -f "$completion" ] || fail "no bash completion at $completion"
complete_words() {
  bash -c '. "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _dftkit; echo "${COMPREPLY[*]}"' \
    sh "$completion" "$prefix/bin/dftkit" "$@"
}
[ "$(complete_words pre)" = prewhiten ] || fail "the completion offers '$(complete_words pre)' for pre"
[ "$(complete_words batch --for)" = --format ] || fail "the completion offers '$(complete_words batch --for)' for batch --for"

if ! command -v man >/dev/null 2>&1; then
  echo "installed_programs_test: man is not installed; the man pages are not checked"
  exit 77
fi
for page in dftperiod dftkit; do
  file=$prefix/share/man/man1/$page.1
  if [ ! -f "$file" ]; then
    echo "installed_programs_test: no $page.1 (help2man missing at build time); not checked"
    exit 77
  fi
  MANWIDTH=80 man -l "$file" >"$page.txt" 2>"$page.err" || fail "man -l $file failed: $(cat "$page.err")"
  grep -q '^NAME' "$page.txt" || fail "man -l $file shows no NAME section"
  grep -q "^ *$page - " "$page.txt" || fail "man -l $file does not name $page"
  grep -q "$page $version" "$page.txt" || fail "man -l $file does not show version $version"
  grep -q -- '--version' "$page.txt" || fail "man -l $file does not tell --version"
done
# dftkit's page tells each subcommand's options, its UTF-8 letters kept.
for option in '--invert-y' '--top K' '--accuracy E' '--mc N' '--id-column NAME' '--shard K/M' '--phase FILE'; do
  grep -q -- "$option" dftkit.txt || fail "man dftkit does not tell $option"
done
grep -q 'FREQÜENCIES' "$prefix/share/man/man1/dftkit.1" || fail "dftkit.1 lost the letters of FREQÜENCIES"
# Each page shows examples and points to the guide where it is installed.
for page in dftperiod dftkit; do
  grep -q '^EXAMPLES' "$page.txt" || fail "man $page has no EXAMPLES section"
  grep -q '^SEE ALSO' "$page.txt" || fail "man $page has no SEE ALSO section"
  sed -n '/^SEE ALSO/,$p' "$page.txt" | grep -q 'share/doc/dftperiod/README.md' \
    || fail "man $page's SEE ALSO does not name the installed guide"
done
grep -q 'dftkit prewhiten' dftkit.txt && grep -q 'dftkit batch' dftkit.txt || fail "man dftkit's examples miss prewhiten or batch"
