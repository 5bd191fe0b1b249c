#!/usr/bin/env bash
# Form controls benchmarks. Report dialogs: reading and building a dialog of 200 components
# (form text to widgets, through Runtime.lib's DialogCreate and DialogFree, offscreen), median
# and best of RUNS runs after one warm-up.
set -euo pipefail
cd "$(dirname "$0")/../.."
RUNS=${RUNS:-20}
bash tools/build.sh normal bench-dialog-build >/dev/null
read -r _ n median best cpu <<<"$(./build/bin/bench-dialog-build --runs "$RUNS")"
printf 'dialog of %s components, read and built: median %.2f ms, best %.2f ms, CPU median %.2f ms (goal < 50 ms)\n' \
  "$n" "$median" "$best" "$cpu"
