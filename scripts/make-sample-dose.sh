#!/usr/bin/env bash
# Regenerates docs/sample-dose.png, the README's dose picture: a 6 MeV
# electron field of 3 x 3 cm from the front into the bundled sample's merged
# phantom (phantom-dose, in the patient frame), drawn over the phantom's
# density (phantom-export) by scripts/dose-picture.py. It needs the build
# against Geant4 in ./build-geant4 (or $BUILD_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
build_dir="${BUILD_DIR:-build-geant4}"
# shellcheck source=scripts/lib/build.sh
. scripts/lib/build.sh
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cmake --build "$build_dir" -j"$(build_jobs)" \
  --target dicom-sample dicom-convert phantom-export phantom-dose >/dev/null
bin="$root/$build_dir/bin"
"$bin/dicom-sample" "$work/scan" >/dev/null
(cd "$work/scan" && "$bin/dicom-convert" --merge . >/dev/null)
"$bin/phantom-export" "$work/scan/ALL.tvox" --quantity density --format mha \
  -o "$work/density.mha" >/dev/null
"$bin/phantom-dose" "$work/scan/ALL.tvox" --frame patient --particle e- --energy 6 \
  --beam "62 -200 0 0 1 0" --field-size 30 --events 100000 --threads 4 \
  -o "$work/dose.dcm" --mha "$work/dose.mha" >/dev/null 2>&1
mkdir -p docs
/usr/bin/python3 scripts/dose-picture.py "$work/density.mha" "$work/dose.mha" \
  "$root/docs/sample-dose.png"
