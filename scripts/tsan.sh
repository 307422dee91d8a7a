#!/usr/bin/env bash
# Builds the multi-threaded conversion test with clang under ThreadSanitizer
# in build-tsan (against the stand-in) and runs it: four threads converting
# their own folders at once. Any data race the sanitizer sees fails the run.
#
#   scripts/tsan.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build="$(pwd)/build-tsan"
# shellcheck source=scripts/lib/build.sh
. scripts/lib/build.sh

cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDICOM_USE_STANDIN=ON -DDICOM_SANITIZE=thread >/dev/null
cmake --build "$build" -j"$(build_jobs)" --target concurrent_conversion_test >/dev/null

export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
"$build/bin/concurrent_conversion_test"
