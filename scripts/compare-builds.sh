#!/usr/bin/env bash
# Compares the outputs of two builds byte for byte, e.g. the stand-in build
# and a build against Geant4:
#
#   scripts/compare-builds.sh BUILD_A BUILD_B
#
# In each build's own folder: the sample series converted per slice and
# merged, a dicom-intersect run on the merged phantom with two user-solid
# commands and the named-volume command in one process (and the sub-phantom
# of each command, from runs that stop after it), and the output of the toolkit probe (geant4-probe,
# Inside on a lattice of points for every solid type both builds have, and
# the other toolkit calls the library makes). The status is 1 when anything
# differs, and the differing files are named.
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: scripts/compare-builds.sh BUILD_A BUILD_B" >&2
  exit 2
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

readonly user_solids=(
  "/dicom/intersectWithUserVolume 0 0 0 0 0 0 ORB 40"
  "/dicom/intersectWithUserVolume 5 -10 0 0.3 0 0.5 TUBS 0 30 20 0 270"
)
readonly placed_solid="Slab BOX 0 5 0 0 0 0.2 35 20 12"

# The outputs of one build, in $work/<label>.
outputs() {
  local bin out="$work/$2"
  bin="$(cd "$1" && pwd)/bin"
  mkdir -p "$out/slices" "$out/merged" "$out/intersect"
  "$bin/dicom-sample" --slices 6 --rows 64 --columns 64 "$out/slices" >/dev/null
  cp "$out/slices"/* "$out/merged"/
  "$bin/dicom-convert" "$out/slices" >"$out/slices.log"
  "$bin/dicom-convert" --merge "$out/merged" >"$out/merged.log"
  # Each run gives its commands in one process; the last command's file is kept.
  intersect() {
    local name="$1"
    shift
    (cd "$out/intersect" &&
      "$bin/dicom-intersect" "$out/merged/ALL.tvox" --place "$placed_solid" "$@" >"$name.log" &&
      mv phantom.tvoxp "$name.tvoxp")
  }
  intersect first "${user_solids[0]}"
  intersect second "${user_solids[@]}"
  intersect named "${user_solids[@]}" "/dicom/intersectWithVolume Slab"
  # The evaluator's error lines on standard error come in another order
  # from each toolkit's buffering: standard output is what must agree.
  "$bin/geant4-probe" >"$out/geant4-probe.txt" 2>/dev/null
  # Logs carry each toolkit's own banners; the files are what must agree.
  rm -f "$out"/*.log "$out"/intersect/*.log
}

outputs "$1" a
outputs "$2" b
if diff -r -q "$work/a" "$work/b"; then
  echo "compare-builds: $(find "$work/a" -type f | wc -l) output files identical between $1 and $2"
else
  diff "$work/a/geant4-probe.txt" "$work/b/geant4-probe.txt" | head -n 20 || true
  echo "compare-builds: the outputs of $1 and $2 differ" >&2
  exit 1
fi
