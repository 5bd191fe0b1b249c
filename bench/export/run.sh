#!/usr/bin/env bash
# Builds and runs the export benchmark (times printed, nothing asserted).
set -euo pipefail
cd "$(dirname "$0")/../.."
bash tools/build.sh normal export_bench
build/bin/export_bench
