#!/usr/bin/env bash
# Builds slopster and the live board slopster-board, and starts slopster (on the
# simulated track unless told otherwise). Any arguments go to the program:
#   scripts/run.sh --track=script:demo.txt MYDERBY
# With --board (or --board=ADDR:PORT, such as --board=0.0.0.0:8080 for the hall's
# network) as the first argument, the board is started beside the race on the same data
# directory and stopped when the race ends; its log goes to build-run/board.log.
set -euo pipefail
cd "$(dirname "$0")/.."
board=""
case ${1:-} in
  --board) board=127.0.0.1:8080; shift ;;
  --board=*) board=${1#--board=}; shift ;;
esac
scripts/deps.sh run
# What configure leaves out (a library not found) is said here, not lost.
mkdir -p build-run
log=build-run/configure.log
if ! cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSLOPSTER_TESTS=OFF >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
grep -E '^-- slopster' "$log" || true
targets=(slopster)
if grep -Eq 'features built: .*BOARD.*; left out' "$log"; then
  targets+=(slopster-board)
fi
# The first build takes minutes: a line a step shows it going on; the whole output
# stays in build-run/build.log.
if ninja -C build-run -n "${targets[@]}" 2>/dev/null | grep -q '^\['; then
  echo "run.sh: building ${targets[*]} (the first build takes a few minutes; log: build-run/build.log)"
  if ! ninja -C build-run "${targets[@]}" 2>&1 | tee build-run/build.log |
      { sed -un 's|^\(\[[0-9]*/[0-9]*\]\) [A-Za-z+ ]* \(.*/\)\{0,1\}\([^/ ]*\)\.o$|\1 \3|p; s|^\(\[[0-9]*/[0-9]*\]\) Linking .* \([^/ ]*\)$|\1 linking \2|p' || true; }; then
    tail -40 build-run/build.log >&2
    exit 1
  fi
fi

# The data directory the program will use: its last argument that is not an option
# (the "/M" of a manual race aside), DERBY when none.
datadir=DERBY
for a in "$@"; do
  case $a in -*|/M|/m) ;; *) datadir=$a ;; esac
done

if [ ! -x build-run/slopster-board ]; then
  [ -n "$board" ] && echo "run.sh: the live board was left out (see above): starting the race alone" >&2
elif [ -z "$board" ]; then
  echo "The live board for the hall: in a second terminal, beside the race,"
  echo "  build-run/slopster-board --listen=0.0.0.0:8080 $datadir"
  echo "(or start both at once: scripts/run.sh --board=0.0.0.0:8080 ...)."
  sleep 2
else
  build-run/slopster-board --listen="$board" "$datadir" >build-run/board.log 2>&1 &
  board_pid=$!
  # A board that has already ended is no failure of the race's.
  trap 'kill "$board_pid" 2>/dev/null || true; wait "$board_pid" 2>/dev/null || true' EXIT
  for _ in $(seq 50); do
    grep -q 'http://' build-run/board.log 2>/dev/null && break
    kill -0 "$board_pid" 2>/dev/null || break
    sleep 0.1
  done
  if ! kill -0 "$board_pid" 2>/dev/null; then
    cat build-run/board.log >&2
    echo "run.sh: the live board did not start (above); starting the race alone" >&2
    trap - EXIT
  else
    cat build-run/board.log
    echo "The board runs beside the race until it ends (log: build-run/board.log)."
    sleep 3
  fi
  status=0
  build-run/slopster "$@" || status=$?
  # A board that died while the race ran was seen by nobody: say so, and where to look.
  if ! kill -0 "$board_pid" 2>/dev/null; then
    board_status=0
    wait "$board_pid" 2>/dev/null || board_status=$?
    trap - EXIT
    echo "run.sh: the live board stopped during the race (exit status $board_status); its log is build-run/board.log" >&2
  fi
  exit "$status"
fi
exec build-run/slopster "$@"
