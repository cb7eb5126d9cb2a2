#!/usr/bin/env bash
# Installs what Quorlux needs, builds it and runs every test.
# Labels: ctest -L unit | -L e2e (virtual LAN, needs root) | -L gui
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
bash tools/check-layers.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build
ctest --test-dir build --output-on-failure -j2 "$@"
