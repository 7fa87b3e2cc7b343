#!/usr/bin/env bash
# One guest test's result, as its own test: tests/vm/result.sh RESULTS_DIR Suite.Name
# shows what the test wrote inside the guest and exits 0 when it passed, 77 when it (or
# the whole guest) was skipped, 1 otherwise.
set -uo pipefail
results=${1:?usage: result.sh RESULTS_DIR Suite.Name}
name=${2:?usage: result.sh RESULTS_DIR Suite.Name}
if [ -f "$results/skipped" ]; then
  echo "SKIP: no guest kernel: $(cat "$results/skipped")"
  exit 77
fi
if [ ! -f "$results/$name.result" ]; then
  echo "FAIL: $name did not run in the guest; the end of its console:"
  tail -30 "$results/console.log" 2>/dev/null
  exit 1
fi
cat "$results/$name.log" 2>/dev/null
result=$(cat "$results/$name.result")
echo "in the guest kernel: $result"
case $result in
  OK) exit 0 ;;
  SKIPPED) exit 77 ;;
  *) exit 1 ;;
esac
