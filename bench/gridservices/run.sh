#!/usr/bin/env bash
# Grid services: parse + build of a 300-item statement (goal under 1 ms) and the SYLK export of
# 100,000 rows x 30 columns from an in-memory set (goal under 3 s).
set -euo pipefail
cd "$(dirname "$0")/../.."
bash tools/build.sh normal gridservices_bench >/dev/null
build/bin/gridservices_bench
