#!/usr/bin/env bash
# README command 2: installs what is missing, builds, and runs every test:
#   1. the normal tree (all tests, GUI ones offscreen),
#   2. the ASan+UBSan tree (every non-GUI test),
#   3. the Debian package, made from the normal tree, tested unpacked into throw-away roots
#      (ctest label "package"),
#   4. each fuzz target for a short fixed time.
# Exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
export QT_QPA_PLATFORM=offscreen

status=0
bash tools/build.sh normal
# The package's tests run once the package is made (below).
(cd build && ctest -LE package --output-on-failure --timeout 600 -j2) || status=1

# The sanitizer settings are exported before the build: the build itself runs zentra-mkdb.
source tools/sanitizer_env.sh
bash tools/build.sh asan
(cd build-asan && ctest -L pure --output-on-failure --timeout 900 -j2) || status=1

# lintian runs as one of the package's tests.
if bash tools/package.sh --no-lintian; then
  (cd build && ctest -L package --output-on-failure --timeout 600 -j2) || status=1
else
  status=1
fi

bash tools/fuzz.sh || status=1

if [ $status -ne 0 ]; then
  echo "tests: FAILED" >&2
fi
exit $status
