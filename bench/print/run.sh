#!/usr/bin/env bash
# Builds and runs the grid view, paging and PDF benchmark (times printed, nothing asserted).
set -euo pipefail
cd "$(dirname "$0")/../.."
bash tools/build.sh normal print_bench
build/bin/print_bench
