#!/usr/bin/env bash
# Installs what is missing, builds Pixtrel and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja
cmake --build build --target pixtrel
exec build/app/pixtrel "$@"
