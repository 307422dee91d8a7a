#!/usr/bin/env bash
# The main job on the bundled sample: installs what the build needs, builds
# the six tools (every command of the README runs after it; the tests are
# left to a full build), writes the synthetic CT series and converts it.
#
#   scripts/run-sample.sh [dicom-convert options, e.g. --merge]
#
# The series and its phantom files go to ./sample of the repository (or to
# $SAMPLE_DIR); the build goes to ./build (or to $BUILD_DIR), against the
# Geant4 that GEANT4_DIR names (its prefix) or, without it, against the
# bundled stand-in. A relative SAMPLE_DIR, BUILD_DIR or GEANT4_DIR is taken
# from the current directory. The build runs CMAKE_BUILD_PARALLEL_LEVEL jobs
# when it is set, one per core otherwise. dicom-sample options can be passed
# in $SAMPLE_OPTIONS, e.g.
#   SAMPLE_OPTIONS="--slices 4 --encoding big" scripts/run-sample.sh
#
# The sample folder holds only what this script wrote: it lists the names it
# wrote in .run-sample-files there, and a later run removes those files (and
# nothing else) first, so that no file of an earlier, longer or otherwise
# different run is left to mix with the new one. A folder that holds files
# but no such list is not the script's: the run stops, leaving it alone.
set -euo pipefail
# The caller's relative paths, made absolute before leaving the caller's folder.
from_caller() {
  case "$1" in
    "" | /*) printf '%s\n' "$1" ;;
    *) printf '%s\n' "$(pwd)/$1" ;;
  esac
}
[ -z "${SAMPLE_DIR:-}" ] || SAMPLE_DIR="$(from_caller "$SAMPLE_DIR")"
[ -z "${BUILD_DIR:-}" ] || BUILD_DIR="$(from_caller "$BUILD_DIR")"
[ -z "${GEANT4_DIR:-}" ] || GEANT4_DIR="$(from_caller "$GEANT4_DIR")"
cd "$(dirname "$0")/.."
root="$(pwd)"
sample_dir="${SAMPLE_DIR:-$root/sample}"
build_dir="${BUILD_DIR:-build}"
written_list=".run-sample-files"

# The names of the files and links directly in the sample folder, NUL-ended, sorted.
sample_names() {
  find "$sample_dir" -mindepth 1 -maxdepth 1 \( -type f -o -type l \) -printf '%P\0' | sort -z
}

# Removes the files an earlier run listed, and the list; stops when the
# folder holds files but no list.
empty_earlier_run() {
  local name
  if [ -f "$sample_dir/$written_list" ]; then
    while IFS= read -r -d '' name; do
      case "$name" in
        */* | "" | . | ..) continue ;;
      esac
      if [ -f "$sample_dir/$name" ] || [ -L "$sample_dir/$name" ]; then
        rm -f -- "$sample_dir/$name"
      fi
    done <"$sample_dir/$written_list"
    rm -f -- "$sample_dir/$written_list"
  elif [ -n "$(find "$sample_dir" -mindepth 1 -maxdepth 1 -print -quit)" ]; then
    echo "run-sample: $sample_dir holds files that no earlier run of run-sample.sh listed" \
      "in $written_list; remove them or name another SAMPLE_DIR" >&2
    exit 2
  fi
}

mkdir -p "$sample_dir"
empty_earlier_run

# shellcheck source=scripts/lib/build.sh
. scripts/lib/build.sh
# shellcheck source=scripts/lib/geant4.sh
. scripts/lib/geant4.sh
set_geant4_options

scripts/setup.sh
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${geant4_options[@]}" >/dev/null
targets=("${dicom_tools[@]}")
if [ -n "${GEANT4_DIR:-}" ]; then
  mapfile -t -O "${#targets[@]}" targets < <(geant4_only_tools)
fi
cmake --build "$build_dir" -j"$(build_jobs)" --target "${targets[@]}" >/dev/null

# What the run writes is listed however it ends, so that the next run can
# remove it.
before="$(mktemp)"
sample_names >"$before"
trap 'comm -z -13 "$before" <(sample_names) >"$sample_dir/$written_list"; rm -f "$before"' EXIT
# shellcheck disable=SC2086 # SAMPLE_OPTIONS is a list of words
"$build_dir"/bin/dicom-sample ${SAMPLE_OPTIONS:-} "$sample_dir"
# The library's progress lines go to the log; reports and the summary are shown.
status=0
"$build_dir"/bin/dicom-convert "$@" -- "$sample_dir" >"$sample_dir/dicom-convert.log" || status=$?
grep '^dicom-convert: ' "$sample_dir/dicom-convert.log" || true
echo "run-sample: phantom files and dicom-convert.log are in $sample_dir"
exit "$status"
