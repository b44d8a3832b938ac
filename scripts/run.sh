#!/usr/bin/env bash
# Installs what is missing, builds Pixtrel in build-run/ (its own folder: the test script's build/ has
# other flags) and starts it.  The program opens no file named on the command line, so none is passed.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -gt 0 ]; then
  echo "run.sh takes no arguments: the program opens no file named on the command line; open it from the window (File > Open)" >&2
fi
scripts/install-deps.sh
# PX_JOBS sets the parallel build jobs (default: the processors), as for scripts/test.sh.
jobs=${PX_JOBS:-$(nproc 2>/dev/null || echo 2)}
cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=Release -DPIXTREL_TESTS=OFF
cmake --build build-run --target pixtrel -j "$jobs"
exec build-run/app/pixtrel
