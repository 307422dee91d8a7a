#!/usr/bin/env bash
# The whole check of the project, as CI runs it (.ci/run calls this):
#
#   scripts/test.sh                         against the bundled Geant4 stand-in
#   GEANT4_DIR=/opt/geant4 scripts/test.sh  against the stand-in and that Geant4
#
# GEANT4_DIR is a Geant4 installation prefix (or build tree), or the folder of
# its Geant4Config.cmake. The steps:
#   1. the README's first command (scripts/run-sample.sh) in build/, against
#      the stand-in: it must leave every tool built and running (those
#      needing Geant4's transport in build-geant4/ only); then the full
#      build there; with GEANT4_DIR the same in build-geant4/, and the
#      two builds' outputs compared byte for byte (scripts/compare-builds.sh);
#   2. the installed package, used by the example host project (each build);
#   3. the benchmark script in its quick mode (it asserts no timing);
#   4. the sample conversion under valgrind's memcheck;
#   5. the test suite under AddressSanitizer and UndefinedBehaviorSanitizer;
#   6. conversions from four threads at once under ThreadSanitizer
#      (scripts/tsan.sh);
#   7. a short run of every fuzz target;
#   8. the test suite itself on each build, last, so that its summary closes
#      the output.
# Steps 3 to 7 build against the stand-in. QUICK=1 runs only steps 1 and 8.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="$(nproc)"
# shellcheck source=scripts/lib/build.sh
. scripts/lib/build.sh
# shellcheck source=scripts/lib/geant4.sh
. scripts/lib/geant4.sh

step() { echo; echo "=== test.sh: $* ==="; }

geant4_dir=""
if [ -n "${GEANT4_DIR:-}" ]; then
  geant4_dir="$(geant4_config_dir "$GEANT4_DIR")"
fi
builds=(build)
[ -n "$geant4_dir" ] && builds+=(build-geant4)

# The tools the README shows: every program of apps/, read from the sources
# rather than from run-sample.sh's own list, so that a tool it leaves out
# fails the check below.
mapfile -t tools < <(sed -n 's/^add_executable(\([A-Za-z0-9_-]*\).*/\1/p' apps/*/CMakeLists.txt)
mapfile -t geant4_only < <(geant4_only_tools)

# The README's first command on one of the two build folders, then the full
# build, which reuses what it built. The tools of an earlier build are removed
# first, so that what is checked is what run-sample.sh built (CI's fresh
# clone has no build folder at all).
build() {
  local dir="$1" options sample_dir tool
  if [ "$dir" = build-geant4 ]; then
    options=(-DGeant4_DIR="$geant4_dir" -DDICOM_USE_STANDIN=OFF)
  else
    options=(-DDICOM_USE_STANDIN=ON)
  fi
  step "README's first command, the main job on the sample ($dir)"
  for tool in "${tools[@]}"; do
    rm -f "$dir/bin/$tool"
  done
  sample_dir="$(mktemp -d)"
  if [ "$dir" = build-geant4 ]; then
    GEANT4_DIR="$geant4_dir" SAMPLE_DIR="$sample_dir" BUILD_DIR="$dir" scripts/run-sample.sh
  else
    GEANT4_DIR="" SAMPLE_DIR="$sample_dir" BUILD_DIR="$dir" scripts/run-sample.sh
  fi
  rm -rf "$sample_dir"
  for tool in "${tools[@]}"; do
    if [ "$dir" != build-geant4 ] && printf '%s\n' "${geant4_only[@]}" | grep -qx -- "$tool"; then
      continue  # needs Geant4's transport: not in a stand-in build
    fi
    if ! "$dir/bin/$tool" --help >/dev/null 2>&1; then
      echo "test.sh: scripts/run-sample.sh left $dir/bin/$tool unbuilt or not running" >&2
      return 1
    fi
  done
  echo "test.sh: scripts/run-sample.sh built every tool: ${tools[*]}"

  step "build in $dir (${options[*]})"
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" >/dev/null
  cmake --build "$dir" -j"$(build_jobs)"
}

scripts/setup.sh
for dir in "${builds[@]}"; do
  build "$dir"
done
if [ -n "$geant4_dir" ]; then
  step "outputs of the stand-in and the Geant4 build compared"
  scripts/compare-builds.sh build build-geant4
fi

if [ "${QUICK:-0}" != 1 ]; then
  for dir in "${builds[@]}"; do
    step "installed package and example host ($dir)"
    BUILD_DIR="$dir" scripts/check-install.sh
  done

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

  step "conversions from four threads under ThreadSanitizer"
  scripts/tsan.sh >/tmp/dicomphantom-tsan.log 2>&1 || {
    tail -n 60 /tmp/dicomphantom-tsan.log
    exit 1
  }
  grep -E "PASSED|FAILED" /tmp/dicomphantom-tsan.log

  step "fuzz targets, 15 s each"
  scripts/fuzz.sh 15
fi

# The stand-in's suite comes last, so that a summary closes the output
# whether or not a Geant4 was given.
for ((i = ${#builds[@]} - 1; i >= 0; i--)); do
  step "test suite (${builds[$i]})"
  ctest --test-dir "${builds[$i]}" --output-on-failure -j"$jobs"
done
