#!/usr/bin/env bash
# Times the form controls offscreen, one program per step, run in the order listed below.
# A new step is one more line in `steps` (and its program in CMakeLists.txt).
#   filter: keys typed into a pick-list edit of 10,000 items (goal: under 20 ms a key)
set -euo pipefail
cd "$(dirname "$0")/../.."
steps=(
  "bench-forms-filter ${BENCH_PICKLIST_ITEMS:-10000}"
)
programs=()
for s in "${steps[@]}"; do programs+=("${s%% *}"); done
bash tools/build.sh normal "${programs[@]}" >/dev/null
for s in "${steps[@]}"; do
  read -r -a cmd <<<"$s"
  QT_QPA_PLATFORM=offscreen "./build/bin/${cmd[0]}" "${cmd[@]:1}" 2>/dev/null
done
