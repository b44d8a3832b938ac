#!/usr/bin/env bash
# Fails when a C++ source or header of the repository differs from what clang-format makes of it with the
# repository's .clang-format.  To format the tree: scripts/check-format.sh --fix
set -euo pipefail
cd "$(dirname "$0")/.."
mode=(--dry-run -Werror)
[ "${1:-}" = --fix ] && mode=(-i)
git ls-files -z '*.cpp' '*.h' | xargs -0 -n 32 -P "$(nproc 2>/dev/null || echo 2)" clang-format "${mode[@]}"
