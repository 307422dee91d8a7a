#!/usr/bin/env bash
# The whole check of the project, as CI runs it (.ci/run calls this):
#   1. build in build/ and the README's main job on the bundled sample;
#   2. the installed package, used by the example host project;
#   3. the benchmark script in its quick mode (it asserts no timing);
#   4. the sample conversion under valgrind's memcheck;
#   5. the test suite under AddressSanitizer and UndefinedBehaviorSanitizer;
#   6. a short run of every fuzz target;
#   7. the test suite itself, last, so that its summary closes the output.
# QUICK=1 runs only steps 1 and 7.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="$(nproc)"

step() { echo; echo "=== test.sh: $* ==="; }

step "build"
scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"

step "main job on the sample"
sample_dir="$(mktemp -d)"
trap 'rm -rf "$sample_dir"' EXIT
SAMPLE_DIR="$sample_dir" scripts/run-sample.sh

if [ "${QUICK:-0}" != 1 ]; then
  step "installed package and example host"
  BUILD_DIR=build scripts/check-install.sh

  step "benchmarks, quick mode"
  bench/run.sh --quick --build-dir "$(pwd)/build-bench"

  step "memcheck of the sample conversion"
  scripts/memcheck.sh

  step "test suite under ASan and UBSan"
  scripts/sanitize.sh >/tmp/dicomphantom-sanitize.log 2>&1 || {
    tail -n 60 /tmp/dicomphantom-sanitize.log
    exit 1
  }
  grep -E "tests passed|tests failed" /tmp/dicomphantom-sanitize.log

  step "fuzz targets, 15 s each"
  scripts/fuzz.sh 15
fi

step "test suite"
ctest --test-dir build --output-on-failure -j"$jobs"
