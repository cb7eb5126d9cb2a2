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
# Every fuzz target briefly (about 30 s each; docs/fuzzing.md runs them longer).
FUZZ_JOBS=${FUZZ_JOBS:-2} bash tools/fuzz.sh "${QUORLUX_FUZZ_SECONDS:-30}"
