#!/usr/bin/env bash
# Builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")"
bash tools/install_packages.sh --run-only
cmake --preset default > /dev/null
cmake --build build --target kovrane
exec build/app/kovrane
