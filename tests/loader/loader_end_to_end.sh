#!/usr/bin/env bash
# The loader run for real inside a private PID namespace, where "every engine process" can only
# be this test's own stand-ins. Usage: loader_end_to_end.sh <run executable> <engine stand-in>
set -uo pipefail

run_binary=$(readlink -f "$1")
engine_stand_in=$(readlink -f "$2")
if [[ -z "${LOADER_E2E_INSIDE:-}" ]]; then
  if [[ $(id -u) -ne 0 ]] || ! command -v unshare >/dev/null; then
    echo "SKIP: needs root and unshare for a private PID namespace"
    exit 77
  fi
  LOADER_E2E_INSIDE=1 exec unshare --pid --fork --mount-proc bash "$0" "$run_binary" \
    "$engine_stand_in"
fi

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
check() { local what=$1; shift; "$@" || fail "$what"; }

base=$(mktemp -d)
trap 'rm -rf "$base"' EXIT

# An install folder: tool/<loader>, tool/7z, engine/quarnel (a stand-in that records how it was
# started), tmp/engine.zip holding a newer engine folder.
make_install() {
  local work=$1 loader_name=$2
  mkdir -p "$work/tool" "$work/engine" "$work/tmp" "$base/pkg"
  cp "$run_binary" "$work/tool/$loader_name"
  ln -s "$(command -v 7z)" "$work/tool/7z"
  write_engine "$work/engine/quarnel" old
  rm -rf "$base/pkg" && mkdir -p "$base/pkg/engine"
  echo "v2" > "$base/pkg/engine/version.txt"
  write_engine "$base/pkg/engine/quarnel" new
  (cd "$base/pkg" && 7z a -tzip "$work/tmp/engine.zip" engine >/dev/null) || fail "7z a"
}

write_engine() {
  cat > "$1" <<ENGINE
#!/bin/sh
printf '%s|%s|%s\n' "$2" "\$PWD" "\$*" >> "\$(dirname "\$0")/../started.txt"
ENGINE
  chmod +x "$1"
}

# Waits up to 10 s for a condition.
eventually() {
  for _ in $(seq 100); do "$@" && return 0; sleep 0.1; done
  return 1
}

has_line() { [[ -f "$1" ]] && grep -qF -- "$2" "$1"; }
# The file holds exactly the given text (and its line end); read anew at every try.
holds_exactly() { [[ -f "$1" ]] && [[ "$(cat "$1")" == "$2" ]]; }

# --- "-q": engines end, the package is unpacked and deleted, no engine starts, exit 0 --------
work="$base/app"
make_install "$work" "quarnel-run"   # the loader's own name holds the engine's name
mkdir -p "$base/bin"
cp "$(command -v sleep)" "$base/bin/QUARNEL"
cp "$(command -v sleep)" "$base/bin/myquarnelx"
cp "$(command -v sleep)" "$base/bin/quarne"
"$base/bin/QUARNEL" 300 & upper=$!
"$base/bin/myquarnelx" 300 & around=$!
"$base/bin/quarne" 300 & other=$!
sleep 0.2

"$work/tool/quarnel-run" -q
rc=$?
check "-q ends with 0 and the loader did not end itself (got $rc)" test "$rc" -eq 0
wait "$upper"; check "the engine in capitals was terminated" test $? -eq 137
wait "$around"; check "the engine with letters around its name was terminated" test $? -eq 137
check "a process whose name only resembles the engine's runs on" kill -0 "$other"
kill "$other"; wait "$other" 2>/dev/null
check "the package was unpacked into work_dir" eventually has_line "$work/engine/version.txt" v2
check "the package was deleted" test ! -e "$work/tmp/engine.zip"
sleep 0.5
check "no engine was started after -q" test ! -e "$work/started.txt"

# --- empty command line: the engine starts with the configuration path, in engine/ ----------
work="$base/app2"
make_install "$work" run
"$work/tool/run"
rc=$?
check "the engine start gives 0 (got $rc)" test "$rc" -eq 0
check "the engine was started with uicfg.json in engine/" \
  eventually has_line "$work/started.txt" "|$work/engine|$work/uicfg.json"
check "the package was unpacked" test -f "$work/engine/version.txt"
check "the package was deleted" test ! -e "$work/tmp/engine.zip"

# --- "-q" followed by a blank is not "-q" ----------------------------------------------------
work="$base/app3"
make_install "$work" run
"$work/tool/run" -q ""
check "the engine started after '-q '" eventually has_line "$work/started.txt" "$work/uicfg.json"

# --- no package: the engine still starts ----------------------------------------------------
work="$base/app4"
make_install "$work" run
rm "$work/tmp/engine.zip"
"$work/tool/run"
rc=$?
check "no package: exit 0 (got $rc)" test "$rc" -eq 0
check "no package: the old engine started" eventually has_line "$work/started.txt" "old|"

# --- no engine: the loader ends with 2 ------------------------------------------------------
work="$base/app5"
make_install "$work" run
rm "$work/tmp/engine.zip" "$work/engine/quarnel"
"$work/tool/run" -q
rc=$?
check "no engine with -q: 0 (got $rc)" test "$rc" -eq 0
"$work/tool/run"
rc=$?
check "no engine: exit code 2 (got $rc)" test "$rc" -eq 2

# --- an install folder with a blank and Chinese letters ---------------------------------------
work="$base/安装 目录"
make_install "$work" run
"$work/tool/run"
rc=$?
check "blank in the install folder: exit 0 (got $rc)" test "$rc" -eq 0
check "blank in the install folder: unpacked" eventually has_line "$work/engine/version.txt" v2
check "blank in the install folder: engine started" \
  eventually has_line "$work/started.txt" "|$work/engine|$work/uicfg.json"

# --- two blanks and a tab in the install folder: the engine's entry gets the path as written ---
work="$base/app  two"$'\t'"tab"
make_install "$work" run
rm "$work/tmp/engine.zip"
cp "$engine_stand_in" "$work/engine/quarnel"
"$work/tool/run"
rc=$?
check "blanks and a tab in the install folder: exit 0 (got $rc)" test "$rc" -eq 0
check "blanks and a tab in the install folder: the entry got the configuration path whole" \
  eventually holds_exactly "$work/started.txt" "$work/uicfg.json"

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all loader checks passed"
