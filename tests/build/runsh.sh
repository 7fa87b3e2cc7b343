#!/usr/bin/env bash
# scripts/run.sh around stand-ins for the build tools and the two programs: the build
# shows its steps; with --board, a race whose board stops while it runs still ends with
# the race's own exit status (0) and says that the board stopped and where its log is,
# and a board that ran to the end is stopped without a word.
#   tests/build/runsh.sh
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "runsh test: $*" >&2; exit 1; }

mkdir -p "$work/scripts" "$work/bin" "$work/build-run"
cp "$here/scripts/run.sh" "$work/scripts/run.sh"
printf '#!/bin/sh\nexit 0\n' >"$work/scripts/deps.sh"
printf '#!/bin/sh\necho "-- slopster features built: BOARD; left out: nothing"\n' >"$work/bin/cmake"
cat >"$work/bin/ninja" <<'STUB'
#!/bin/sh
echo "[1/2] Building CXX object CMakeFiles/slopster_core.dir/src/shell/slopster.cpp.o"
case " $* " in *" -n "*) exit 0 ;; esac
echo "[2/2] Linking CXX executable slopster"
STUB
# The board says where it listens, as the real one does, and runs until it is stopped.
cat >"$work/build-run/slopster-board" <<'STUB'
#!/bin/sh
echo $$ >board.pid
echo "Board at http://127.0.0.1:8080/"
exec sleep 60
STUB
# The race: with STOP_BOARD set, the board is stopped while it runs; a clean exit.
cat >"$work/build-run/slopster" <<'STUB'
#!/bin/sh
[ -z "${STOP_BOARD:-}" ] && exit 0
pid=$(cat board.pid)
kill "$pid"
while kill -0 "$pid" 2>/dev/null; do sleep 0.05; done
exit 0
STUB
chmod +x "$work/scripts/"*.sh "$work/bin/"* "$work/build-run/"slopster*

run() {
  (cd "$work" && PATH="$work/bin:$PATH" "$@" scripts/run.sh --board DERBY >out.txt 2>err.txt) && status=0 || status=$?
}

run env STOP_BOARD=1
[ "$status" -eq 0 ] || { cat "$work/err.txt" >&2; fail "a clean race with a stopped board exited $status"; }
grep -qx 'run.sh: the live board stopped during the race (exit status 143); its log is build-run/board.log' \
  "$work/err.txt" || { cat "$work/err.txt" >&2; fail "no word that the board had stopped"; }
grep -q '^run.sh: building slopster slopster-board' "$work/out.txt" || fail "the build was not announced"
grep -qx '\[1/2\] slopster.cpp' "$work/out.txt" || { cat "$work/out.txt" >&2; fail "no line for a build step"; }
grep -qx '\[2/2\] linking slopster' "$work/out.txt" || fail "no line for the link"

run env
[ "$status" -eq 0 ] || { cat "$work/err.txt" >&2; fail "a clean race exited $status"; }
! grep -q 'stopped during the race' "$work/err.txt" || fail "a board that ran to the end was reported stopped"
[ ! -e "$work/board.pid" ] || ! kill -0 "$(cat "$work/board.pid")" 2>/dev/null || fail "the board was left running"
echo "runsh test passed"
