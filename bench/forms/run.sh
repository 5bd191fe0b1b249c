#!/usr/bin/env bash
# Times the form controls offscreen, one program per step, run in the order listed below.
#   filter: keys typed into a pick-list edit of 10,000 items (goal: under 20 ms a key)
#   dialog: a report dialog of 200 components read from its form text and built through
#           Runtime.lib's DialogCreate and DialogFree, median and best of RUNS runs after one
#           warm-up (goal: under 50 ms)
set -euo pipefail
cd "$(dirname "$0")/../.."
RUNS=${RUNS:-20}
bash tools/build.sh normal bench-forms-filter bench-dialog-build >/dev/null
QT_QPA_PLATFORM=offscreen ./build/bin/bench-forms-filter "${BENCH_PICKLIST_ITEMS:-10000}" 2>/dev/null
read -r _ n median best cpu <<<"$(QT_QPA_PLATFORM=offscreen ./build/bin/bench-dialog-build --runs "$RUNS")"
printf 'dialog of %s components, read and built: median %.2f ms, best %.2f ms, CPU median %.2f ms (goal < 50 ms)\n' \
  "$n" "$median" "$best" "$cpu"
