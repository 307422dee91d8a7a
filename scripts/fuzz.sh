#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) in build-fuzz and runs each for a given time:
#
#   scripts/fuzz.sh [SECONDS]          (default 60 s per target)
#
# Per target it prints the executions, the coverage reached (libFuzzer's
# cov: edges and ft: features) and the faults found: a crash, a sanitizer
# report, a leak, a timeout or an out-of-memory. Reports through G4Exception
# are the expected answer to bad input and are not faults. The corpora grow
# in build-fuzz/corpus/<target> from run to run; each fault's input is kept
# in build-fuzz/artifacts/<target>. The status is 1 when any target found a
# fault. FUZZ_JOBS (default 4) targets run at a time; FUZZ_TARGETS picks
# some of them, e.g. FUZZ_TARGETS="dicom_read_fuzzer intersect_fuzzer".
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
seconds="${1:-60}"
jobs="${FUZZ_JOBS:-4}"
build="$root/build-fuzz"
# shellcheck source=scripts/lib/build.sh
. scripts/lib/build.sh

if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
  echo "usage: scripts/fuzz.sh [SECONDS]" >&2
  exit 2
fi

scripts/setup.sh
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDICOM_BUILD_FUZZERS=ON -DDICOM_BUILD_TESTS=OFF -DDICOM_SANITIZE=address,undefined >/dev/null
cmake --build "$build" -j"$(build_jobs)" --target fuzzers >/dev/null

# The largest input each target is given, and its dictionary.
declare -A max_len=([dicom_read_fuzzer]=20000 [conversion_run_fuzzer]=1024
                    [slice_header_fuzzer]=2048 [intersect_fuzzer]=512 [phantom_load_fuzzer]=4096
                    [phantom_preview_fuzzer]=4096 [slice_names_fuzzer]=2048
                    [structure_set_fuzzer]=8192 [rtdose_fuzzer]=4096 [voxel_reader_fuzzer]=4096)
declare -A dict=([dicom_read_fuzzer]=fuzz/dicom.dict [slice_names_fuzzer]=fuzz/json.dict
                 [structure_set_fuzzer]=fuzz/dicom.dict [rtdose_fuzzer]=fuzz/dicom.dict)
all_targets="dicom_read_fuzzer conversion_run_fuzzer slice_header_fuzzer intersect_fuzzer
             phantom_load_fuzzer phantom_preview_fuzzer slice_names_fuzzer structure_set_fuzzer
             rtdose_fuzzer voxel_reader_fuzzer"
# shellcheck disable=SC2206 # a list of words
targets=(${FUZZ_TARGETS:-$all_targets})

rm -rf "$build/seeds"
"$build/bin/make_fuzz_seeds" "$build/seeds"

export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=0:allocator_may_return_null=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"

run_target() {
  local target="$1"
  local corpus="$build/corpus/$target" artifacts="$build/artifacts/$target"
  mkdir -p "$corpus"
  rm -rf "$artifacts"
  mkdir -p "$artifacts"
  local options=(-max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=512
                 -timeout=10 -max_len="${max_len[$target]}" -print_final_stats=1
                 -artifact_prefix="$artifacts/")
  if [ -n "${dict[$target]:-}" ]; then
    options+=(-dict="$root/${dict[$target]}")
  else
    options+=(-dict="$root/fuzz/text.dict")
  fi
  local status=0
  "$build/bin/$target" "${options[@]}" "$corpus" "$build/seeds/$target" \
    >"$build/$target.log" 2>&1 || status=$?
  echo "$status" >"$build/$target.status"
}

running=0
for target in "${targets[@]}"; do
  run_target "$target" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

failed=0
printf '%-24s %12s %8s %8s %7s\n' target executions cov ft faults
for target in "${targets[@]}"; do
  log="$build/$target.log"
  executions="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n1)"
  # The last status line carries the coverage reached, whether or not the run ended early.
  status_line="$(grep -E '^#[0-9]+' "$log" | tail -n1 || true)"
  cov="$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$status_line")"
  ft="$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$status_line")"
  faults="$(find "$build/artifacts/$target" -type f \( -name 'crash-*' -o -name 'leak-*' \
    -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)"
  status="$(cat "$build/$target.status")"
  if [ "$faults" -eq 0 ] && [ "$status" -ne 0 ]; then
    faults=1  # ended with an error but left no input behind
  fi
  printf '%-24s %12s %8s %8s %7s\n' "$target" "${executions:-?}" "${cov:-?}" "${ft:-?}" "$faults"
  if [ "$faults" -ne 0 ]; then
    failed=1
    grep -E 'ERROR|FAULT|SUMMARY' "$log" | head -n 5 | sed 's/^/    /'
    echo "    log: $log; inputs: $build/artifacts/$target"
  fi
done
exit "$failed"
