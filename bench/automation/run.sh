#!/usr/bin/env bash
# The automation boundary: first object creation (dlopen of the server), a 1 MB text through
# AddVariable, and a hello report built through `kvauto call` against `kelvo-report build` of
# the same file. Goals: creation under 150 ms; kvauto within 1.2x of kelvo-report.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash tools/build.sh normal kvauto_bench kvauto_tool kelvo_report_ocx kelvo-report kelvo_reports >/dev/null
bin=$PWD/build/bin
report=$PWD/build/report/document/reports/hello.rpt
RUNS=${RUNS:-15}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export KVAUTO_REGISTRY=$work/reg
"$bin/kvauto" register "$bin/KelvoReport.ocx" >/dev/null

median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

for _ in $(seq "$RUNS"); do "$bin/kvauto_bench" create; done >"$work/create"
echo "first object creation (fresh process), median of $RUNS: $(median <"$work/create") ms"
echo "AddVariable of a 1 MB text, best of 10: $("$bin/kvauto_bench" addvariable 1) ms"

# Whole processes, as a batch job runs them, alternated so that disk and load drift touch
# both alike; the median of each.
python3 - "$RUNS" "$bin" "$report" "$work" <<'PY'
import statistics, subprocess, sys, time
runs, bin, report, work = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
direct = [bin + "/kelvo-report", "build", report, "--libdir", bin, "-o", work + "/a.sf"]
through = [bin + "/kvauto", "call", "KelvoReport.GenerateReport", "FileName=" + report,
           "RunTimeLibPath=" + bin + "/", "ResultFileName=" + work + "/b.sf", "Execute()"]
times = {0: [], 1: []}
for _ in range(runs):
    for k, cmd in ((0, direct), (1, through)):
        t0 = time.perf_counter()
        subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)
        times[k].append((time.perf_counter() - t0) * 1000)
a, b = statistics.median(times[0]), statistics.median(times[1])
print("hello report, median of %d whole runs: kelvo-report build %.1f ms, kvauto call %.1f ms"
      % (runs, a, b))
print("ratio kvauto / kelvo-report: %.2f (goal <= 1.2)" % (b / a))
PY
cmp -s "$work/a.sf" "$work/b.sf" && echo "both wrote the same print grid file" ||
    echo "note: the two print grid files differ"
