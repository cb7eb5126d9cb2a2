#!/usr/bin/env bash
# Installs what Quorlux needs, builds it and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --target quorlux
exec ./build/quorlux
