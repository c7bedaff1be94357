#!/usr/bin/env bash
# The build's include check (cmake/CheckLayout.cmake) on small trees of its own: an include that
# climbs with ".." fails it from any folder, with the file and the line number named; the layering
# rules still hold; build folders are not looked at; and the project's own tree passes.
#   LayoutCheckTest.sh <cmake> <source root>
set -uo pipefail

cmake="$1"
root="$2"
script="$root/cmake/CheckLayout.cmake"

work="$(mktemp -d "${TMPDIR:-/tmp}/kxtest-layout.XXXXXX")"
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
  echo "FAIL: $1"
  echo "--- output:"
  echo "$output"
  failures=$((failures + 1))
}
# check <tree>: the check's output in $output, its exit code in $code.
check() {
  output="$("$cmake" -DSOURCE_DIR="$1" -P "$script" 2>&1)"
  code=$?
}
# tree <name> <file> <text>...: a tree whose top-level folders are built (each has a CMakeLists.txt).
tree() {
  local t="$work/$1"
  shift
  while [ $# -gt 0 ]; do
    mkdir -p "$t/$(dirname "$1")"
    touch "$t/${1%%/*}/CMakeLists.txt"
    printf '%b' "$2" >"$t/$1"
    shift 2
  done
}

# Climbing includes, each from another folder and in another spelling, each named by file and line.
tree climbing \
  instrument/link/LinkThing.cpp '// the link\n\n#include "common/Paths.h"\n#include "../KX_Common.h"\n' \
  instrument/link/Other.h '#pragma once\n  #  include <instrument/link/../KX_Client.h>\n' \
  tests/app/SomeTest.cpp 'int x;\n#include "../support/TempFolder.h"\n' \
  tools/Tool.cpp '#include "tools\\\\..\\\\common\\\\X.h"\n' \
  plotting/Plot.h '#include "plotting/../common/X.h"\n'
check "$work/climbing"
[ "$code" -ne 0 ] || fail "a climbing include fails the check"
for want in 'instrument/link/LinkThing.cpp:4: the include climbs with ".."' \
            'instrument/link/Other.h:2: the include climbs with ".."' \
            'tests/app/SomeTest.cpp:2: the include climbs with ".."' \
            'tools/Tool.cpp:1: the include climbs with ".."' \
            'plotting/Plot.h:1: the include climbs with ".."'; do
  grep -qF -- "$want" <<<"$output" || fail "the check names $want"
done
grep -qF 'LinkThing.cpp:3' <<<"$output" && fail "an include from the source root is no fault"

# Names with dots that do not climb, and a build folder (no CMakeLists.txt) whose generated files
# include with "..", pass.
tree dots \
  app/View.cpp '#include "app/charts/..Odd.h"\n#include "app/v1..2/X.h"\n#include "app/X...h"\n' \
  common/Paths.h '#pragma once\n'
mkdir -p "$work/dots/build/app"
printf '#include "../../app/View.h"\n' >"$work/dots/build/app/moc_View.cpp"
check "$work/dots"
[ "$code" -eq 0 ] || fail "names with dots and build folders pass"

# The layering rules of the folders, with the line of the include.
tree layers \
  common/Text.h '#pragma once\n#include "core/model/Task.h"\n' \
  core/model/Task.cpp '#include "core/model/Task.h"\n\n#include <QWidget>\n' \
  core/ui/Box.cpp '#include <QMessageBox>\n' \
  instrument/link/Wire.cpp '#include "instrument/KX_DataTransfer.h"\n' \
  protocols/Reader.cpp '#include "app/main/X.h"\n'
check "$work/layers"
[ "$code" -ne 0 ] || fail "a broken layering rule fails the check"
for want in 'common/Text.h:2: common/ uses a layer above it' \
            'core/model/Task.cpp:3: core/ includes a widget header' \
            'instrument/link/Wire.cpp:1: instrument/link/ uses a layer above it' \
            'protocols/Reader.cpp:1: protocols/ includes a header of app/'; do
  grep -qF -- "$want" <<<"$output" || fail "the check names $want"
done
grep -qF 'core/ui/Box.cpp' <<<"$output" && fail "core/ui/ may include widgets"

# The project itself passes.
check "$root"
[ "$code" -eq 0 ] || fail "the project's tree passes the check"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "the include check refuses climbing includes and broken layers, naming file and line"
exit 0
