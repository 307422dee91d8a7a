#!/usr/bin/env bash
# Builds the project in build/, runs the whole test suite, then the main job
# on the bundled sample (scripts/run-sample.sh) in a temporary folder.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure -j"$(nproc)"

# The README's main job must keep working as well: the sample, converted.
sample_dir="$(mktemp -d)"
trap 'rm -rf "$sample_dir"' EXIT
SAMPLE_DIR="$sample_dir" scripts/run-sample.sh
