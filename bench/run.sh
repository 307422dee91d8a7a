#!/usr/bin/env bash
# The benchmark of the conversion and the intersection against their limits.
#
#   bench/run.sh [--quick] [--runs N] [--build-dir DIR] [--work-dir DIR] [--keep] [--no-micro] [--geant4 DIR]
#
# It builds the tools (in DIR, default build-bench, with the benchmarks and
# without the tests), writes a sample CT series with dicom-sample (100 slices
# of 512 x 512; 4 slices of 64 x 64 with --quick) in a temporary folder (or
# --work-dir; --keep leaves it) and then times, in alternation, N runs (default
# 7; 3 with --quick) each of:
#   1. dicom-convert, per-slice output (compression 1, as the sample's Data.dat has it);
#   2. dicom-convert --merge;
#   3. the physical limit: cat of every input byte, then dd writing as many
#      bytes as (1) wrote into a new folder on the same file system; and the
#      same with the output bytes of (2);
#   4. dicom-convert of the series compressed as JPEG lossless and as JPEG 2000
#      lossless (gdcmconv --jpeg, --j2k), each against the pair it spares:
#      gdcmconv --raw of every slice, then dicom-convert of the raw series;
#   5. phantom-export of the merged phantom's densities (ALL.tvoxb with its
#      sidecar) as MetaImage, NIfTI and gzipped NIfTI, each against its
#      limit: cat of the phantom, then dd writing as many bytes as the export
#      wrote (for .nii.gz: gzip -1 of the uncompressed NIfTI's bytes);
#   6. the series' RT Structure Set drawn 5 times over (20 ROIs) read and
#      rasterized on the merged phantom's grid (bench-structures; the
#      rasterization's own time, and the whole run against plastimatch's
#      rasterization of the same structure set on the series' grid, when
#      plastimatch is installed);
#   7. dicom-intersect on the merged phantom with an orb centred on it that
#      holds about a third of its voxels (the command's own time, from
#      --time, writing its sub-phantom into a new file), and
#      bench-inside-loop, the bare loop of the same Inside calls on the same
#      solid (its second run, the faster).
#   6. with --geant4 DIR (a Geant4's CMake folder or prefix; GEANT4_DIR by
#      default), bench-geometry, built against it in DIR-geant4 beside the
#      build: the voxel geometry of the merged phantom built with
#      DicomPhantomGeometry::Build (its time and the peak memory it adds per
#      voxel beyond the phantom read), and N rounds of random geantinos
#      through it and through the same phantom set up by hand with Geant4's
#      G4PhantomParameterisation, one material per name in both, skipping
#      equal materials and not (the project's time per geantino over the
#      stock one's, round by round); and phantom-dose's time per step with
#      the dose scorer over the same histories' without it (--no-score),
#      6 MeV photons through the middle of the phantom, round by round.
# Every timed run starts after the previous output is deleted, everything is
# synced and 1 GiB of scratch writes has left freshly backed memory.
# It prints the medians and min-max of each, the ratios pair by pair (the
# conversion of run i over the limit of run i, ...) and the peak memory of
# the conversions (a merged one of 4 times the slices too, 400 in full mode,
# with the growth of the peak per slice beyond the first series' length),
# then the micro-benchmarks (not with --no-micro). In full mode it checks
# the targets and exits with 1 when one is missed; --quick checks only that
# everything ran and agreed, and asserts no timing (for CI).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
quick=0
runs=""
build_dir="$root/build-bench"
work_parent="${TMPDIR:-/tmp}"
work_dir=""
keep=0
micro=1
geant4_dir="${GEANT4_DIR:-}"

usage() {
  sed -n '4p' "$0" | sed 's/^# *//' >&2
  exit 2
}

while [ $# -gt 0 ]; do
  case "$1" in
    --quick) quick=1 ;;
    --runs) runs="${2:?--runs needs a number}"; shift ;;
    --build-dir) build_dir="${2:?--build-dir needs a folder}"; shift ;;
    --work-dir) work_dir="${2:?--work-dir needs a folder}"; shift ;;
    --keep) keep=1 ;;
    --no-micro) micro=0 ;;
    --geant4) geant4_dir="${2:?--geant4 needs a folder}"; shift ;;
    -h|--help) sed -n '2,/^set /{/^#/p}' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "run.sh: unknown argument '$1'" >&2; usage ;;
  esac
  shift
done

build_dir="$(mkdir -p "$build_dir" && cd "$build_dir" && pwd)"
[ -z "$work_dir" ] || work_dir="$(mkdir -p "$work_dir" && cd "$work_dir" && pwd)"

if [ "$quick" -eq 1 ]; then
  slices=4; rows=64; columns=64; runs="${runs:-3}"
else
  slices=100; rows=512; columns=512; runs="${runs:-7}"
fi
case "$runs" in
  ''|*[!0-9]*|0) echo "run.sh: --runs needs a whole number of at least 1, got '$runs'" >&2; exit 2 ;;
esac

# The sample's geometry (dicom-sample): pixel spacing and slice thickness, mm.
pixel_spacing=0.9765625
slice_thickness=2.5

fail() {
  echo "run.sh: $*" >&2
  exit 3
}

# --- Build -----------------------------------------------------------------
echo "== building in $build_dir"
# shellcheck source=scripts/lib/build.sh
. "$root/scripts/lib/build.sh"
cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDICOM_BUILD_BENCHMARKS=ON -DDICOM_BUILD_TESTS=OFF >/dev/null
cmake --build "$build_dir" -j"$(build_jobs)" --target dicom-sample dicom-convert dicom-intersect \
  phantom-export bench-inside-loop bench-measure bench-structures dicom_micro_bench >/dev/null
bin="$build_dir/bin"

# --- Work folder (the series, its outputs and the limit's folder share one file system) ---
if [ -z "$work_dir" ]; then
  work_dir="$(mktemp -d "$work_parent/dicom-bench-XXXXXX")"
  [ "$keep" -eq 1 ] || trap 'rm -rf "$work_dir"' EXIT
else
  mkdir -p "$work_dir"
fi
series="$work_dir/series"
isec="$work_dir/intersect"
reports="$work_dir/reports"
logs="$work_dir/logs"
exported="$work_dir/export"
rm -rf "$series" "$isec" "$exported" "$reports" "$logs" "$work_dir"/limit-*
mkdir -p "$isec" "$exported" "$reports" "$logs"

echo "== writing the series: $slices slices of $rows x $columns in $series"
"$bin/dicom-sample" --slices "$slices" --rows "$rows" --columns "$columns" "$series" >/dev/null
inputs=("$series"/slice*.dcm "$series/Data.dat" "$series/CT2Density.dat")
input_bytes=$(cat "${inputs[@]}" | wc -c)

# The series compressed with GDCM's gdcmconv (libgdcm-tools), losslessly.
codecs=(jpeg j2k)
declare -A codec_option=([jpeg]=--jpeg [j2k]=--j2k)
declare -A codec_label=([jpeg]="JPEG lossless" [j2k]="JPEG 2000 lossless")
for codec in "${codecs[@]}"; do
  folder="$work_dir/series-$codec"
  rm -rf "$folder" "$work_dir/raw-$codec"
  mkdir -p "$folder"
  cp "$series/Data.dat" "$series/CT2Density.dat" "$folder/"
  for slice in "$series"/slice*.dcm; do
    gdcmconv "${codec_option[$codec]}" "$slice" "$folder/${slice##*/}" ||
      fail "gdcmconv ${codec_option[$codec]} failed on $slice"
  done
done

# What the compressed series spares: every slice made raw, then converted
# (sh -c SCRIPT COMPRESSED-FOLDER RAW-FOLDER DICOM-CONVERT).
raw_then_convert='mkdir -p "$1" && cp "$0/Data.dat" "$0/CT2Density.dat" "$1/" &&
  for f in "$0"/*.dcm; do gdcmconv --raw "$f" "$1/${f##*/}" || exit 1; done &&
  exec "$2" "$1"'

remove_outputs() {
  rm -f "$series"/*.tvox "$series"/*.tvoxb
}

output_bytes() {
  cat "$series"/*.tvox "$series"/*.tvoxb | wc -c
}

output_files() {
  find "$series" -maxdepth 1 \( -name '*.tvox' -o -name '*.tvoxb' \) | wc -l
}

# Memory that has been free for a while on a virtual machine may have been
# handed back to the host, and the first touch of such a page then costs many
# times the copy into it: a run that happens to get such pages for its page
# cache writes several times slower. So before every timed run a scratch file
# of 1 GiB is written and deleted (never reaching the disk), which leaves the
# run freshly backed pages to write into, whatever ran before it.
prime_memory() {
  dd if=/dev/zero of="$work_dir/prime" bs=1M count=1024 status=none
  rm -f "$work_dir/prime"
}

# measure NAME RUN COMMAND...: runs the command under bench-measure, its
# output in logs/NAME.RUN, its "seconds peak-KiB status" in reports/NAME.RUN.
# Earlier writes are synced first, so that no run pays for another's.
measure() {
  local name="$1" run="$2"
  shift 2
  sync
  prime_memory
  if ! "$bin/bench-measure" "$reports/$name.$run" "$@" >"$logs/$name.$run" 2>&1; then
    tail -5 "$logs/$name.$run" >&2
    fail "$name (run $run) failed: $*"
  fi
}

seconds_of() { cut -d' ' -f1 "$reports/$1.$2"; }
peak_of() { cut -d' ' -f2 "$reports/$1.$2"; }

# The limit: read every input byte (the series', or the files given after
# `bytes`), write `bytes` bytes into a new folder.
measure_limit() {
  local name="$1" run="$2" bytes="$3"
  shift 3
  [ $# -gt 0 ] || set -- "${inputs[@]}"
  local folder="$work_dir/limit-$name"
  rm -rf "$folder"
  mkdir "$folder"
  measure "$name" "$run" sh -c 'cat "$@" >/dev/null && exec dd if=/dev/zero of="$0" bs=1M \
    count='"$bytes"' iflag=count_bytes status=none' "$folder/out" "$@"
  rm -rf "$folder"
}

# The limit of a gzipped export: read the phantom, gzip -1 the uncompressed
# NIfTI's bytes into a new folder.
measure_gzip_limit() {
  local name="$1" run="$2" raw="$3" phantom="$4"
  local folder="$work_dir/limit-$name"
  rm -rf "$folder"
  mkdir "$folder"
  measure "$name" "$run" sh -c 'cat "$1" >/dev/null && exec gzip -1 -c "$2" >"$0"' \
    "$folder/out" "$phantom" "$raw"
  rm -rf "$folder"
}

# --- Outputs and the intersection's phantom (untimed first runs; they also warm the caches) ---
echo "== first runs (untimed)"
remove_outputs
"$bin/dicom-convert" "$series" >"$logs/first-per-slice" 2>&1 || fail "dicom-convert failed"
per_slice_bytes=$(output_bytes)
per_slice_sum=$(cat "$series"/*.tvox "$series"/*.tvoxb | md5sum)
for codec in "${codecs[@]}"; do
  folder="$work_dir/series-$codec"
  "$bin/dicom-convert" "$folder" >"$logs/first-$codec" 2>&1 ||
    fail "dicom-convert failed on the ${codec_label[$codec]} series"
  [ "$(cat "$folder"/*.tvox "$folder"/*.tvoxb | md5sum)" = "$per_slice_sum" ] ||
    fail "the ${codec_label[$codec]} series converts to other bytes than the raw one"
  rm -f "$folder"/*.tvox "$folder"/*.tvoxb
done
per_slice_files=$(output_files)
[ "$per_slice_files" -eq $((2 * slices)) ] ||
  fail "per-slice run wrote $per_slice_files files, not $((2 * slices))"
remove_outputs
"$bin/dicom-convert" --merge "$series" >"$logs/first-merged" 2>&1 || fail "dicom-convert --merge failed"
merged_bytes=$(output_bytes)
[ -s "$series/ALL.tvox" ] && [ -s "$series/ALL.tvoxb" ] || fail "merged run wrote no ALL.tvox/ALL.tvoxb"
# A hard link keeps this phantom when later runs replace ALL.tvox.
ln -f "$series/ALL.tvox" "$isec/ALL.tvox"
# The grid the structures are rasterized on: the binary phantom and its sidecar.
structures="$work_dir/structures"
rm -rf "$structures"
mkdir -p "$structures"
ln -f "$series/ALL.tvoxb" "$structures/ALL.tvoxb"
ln -f "$series/ALL.json" "$structures/ALL.json"
"$bin/bench-structures" write "$series" "$structures/rs20.dcm" 5 ||
  fail "bench-structures could not write the structure set of 20 ROIs"
peer=0
! command -v plastimatch >/dev/null || peer=1
# The export's phantom: the binary file and its sidecar, kept the same way.
ln -f "$series/ALL.tvoxb" "$exported/ALL.tvoxb"
ln -f "$series/ALL.json" "$exported/ALL.json"
export_formats=(mha nii nii.gz)
declare -A export_bytes
for format in "${export_formats[@]}"; do
  "$bin/phantom-export" "$exported/ALL.tvoxb" --quantity density -o "$exported/density.$format" \
    >"$logs/first-export-$format" 2>&1 || fail "phantom-export --format $format failed"
  export_bytes[$format]=$(wc -c <"$exported/density.$format")
  [ "$format" = nii ] || rm -f "$exported/density.$format"
done
# The uncompressed NIfTI, which the gzip limit compresses.
mv "$exported/density.nii" "$exported/raw.nii"

# An orb at the centre holding a third of the phantom's volume. The phantom
# is a box of half-sides a, b, c (c the smallest); an orb of radius r with
# c < r <= min(a, b) keeps pi (2 c r^2 - 2 c^3 / 3) of it.
orb_radius=$(awk -v nx="$columns" -v ny="$rows" -v nz="$slices" -v s="$pixel_spacing" \
  -v t="$slice_thickness" 'BEGIN {
    a = nx * s / 2; b = ny * s / 2; c = nz * t / 2; pi = atan2(0, -1)
    if (c > a) { x = c; c = a; a = x } if (c > b) { x = c; c = b; b = x }
    v = 8 * a * b * c / 3
    r = sqrt((v / pi + 2 * c ^ 3 / 3) / (2 * c))
    if (r <= c) r = (3 * v / (4 * pi)) ^ (1 / 3)
    printf "%.1f", r }')
orb=(0 0 0 0 0 0 ORB "$orb_radius")
command="/dicom/intersectWithUserVolume ${orb[*]}"

# --- The timed runs, in alternation ----------------------------------------
echo "== $runs timed runs of each, in alternation"
# Every timed run starts from the same state: the previous run's output
# deleted, then everything synced. (A large write that follows a large write
# still on disk can be much slower, and would favour whichever came second.)
for run in $(seq 1 "$runs"); do
  # Each conversion right before its limit, so that the two of a pair see
  # the machine in the same state.
  remove_outputs
  measure per-slice "$run" "$bin/dicom-convert" "$series"
  [ "$(output_bytes)" -eq "$per_slice_bytes" ] || fail "per-slice run $run wrote other bytes"
  remove_outputs
  measure_limit limit-per-slice "$run" "$per_slice_bytes"
  measure merged "$run" "$bin/dicom-convert" --merge "$series"
  [ "$(output_bytes)" -eq "$merged_bytes" ] || fail "merged run $run wrote other bytes"
  remove_outputs
  measure_limit limit-merged "$run" "$merged_bytes"
  for codec in "${codecs[@]}"; do
    folder="$work_dir/series-$codec"
    measure "decoded-$codec" "$run" "$bin/dicom-convert" "$folder"
    rm -f "$folder"/*.tvox "$folder"/*.tvoxb
    measure "raw-$codec" "$run" sh -c "$raw_then_convert" "$folder" "$work_dir/raw-$codec" \
      "$bin/dicom-convert"
    rm -rf "$work_dir/raw-$codec"
  done
  for format in "${export_formats[@]}"; do
    measure "export-$format" "$run" "$bin/phantom-export" "$exported/ALL.tvoxb" --quantity density \
      -o "$exported/density.$format"
    [ "$(wc -c <"$exported/density.$format")" -eq "${export_bytes[$format]}" ] ||
      fail "phantom-export run $run wrote another size of density.$format"
    rm -f "$exported/density.$format"
    if [ "$format" = nii.gz ]; then
      measure_gzip_limit "limit-export-$format" "$run" "$exported/raw.nii" "$exported/ALL.tvoxb"
    else
      measure_limit "limit-export-$format" "$run" "${export_bytes[$format]}" "$exported/ALL.tvoxb"
    fi
  done
  # One command, into a new file as the limit writes into a new folder: a
  # command that replaces an earlier sub-phantom also pays the file system
  # for freeing it (and, on ext4, for flushing the new one at its close),
  # which is no work of the command.
  (cd "$isec" && measure intersect "$run" "$bin/dicom-intersect" --time ALL.tvox "$command")
  [ -s "$isec/phantom.tvoxp" ] || fail "dicom-intersect wrote no phantom.tvoxp"
  rm -f "$isec/phantom.tvoxp"
  (cd "$isec" && measure bare-loop "$run" "$bin/bench-inside-loop" ALL.tvox "${orb[@]}")
  measure structures "$run" "$bin/bench-structures" time "$structures/rs20.dcm" \
    "$structures/ALL.tvoxb"
  if [ "$peer" -eq 1 ]; then
    rm -f "$structures/ss.nrrd"
    measure peer-structures "$run" plastimatch convert --input "$structures/rs20.dcm" \
      --referenced-ct "$series" --output-ss-img "$structures/ss.nrrd"
  fi
  printf '   run %d of %d done\n' "$run" "$runs"
done

# --- Memory against the length of the series: merged runs of 1 and 4 times
# the slices (100 and 400 in full mode), so that a growth per slice shows.
long_slices=$((4 * slices))
long_series="$work_dir/series-long"
rm -rf "$long_series"
"$bin/dicom-sample" --slices "$long_slices" --rows "$rows" --columns "$columns" "$long_series" \
  >/dev/null
measure merged-long 1 "$bin/dicom-convert" --merge "$long_series"
[ -s "$long_series/ALL.tvox" ] || fail "the merged run of $long_slices slices wrote no ALL.tvox"
rm -rf "$long_series"

# The command's own time, from dicom-intersect --time; the loop's, from bench-inside-loop.
for run in $(seq 1 "$runs"); do
  sed -n 's/.* took \([0-9.e+-]*\) s$/\1/p' "$logs/intersect.$run" | tail -1 >"$reports/command.$run"
  sed -n 's/.* inside, \([0-9.e+-]*\) s$/\1/p' "$logs/bare-loop.$run" >"$reports/loop.$run"
  [ -s "$reports/command.$run" ] || fail "no command time in the output of dicom-intersect"
  [ -s "$reports/loop.$run" ] || fail "no loop time in the output of bench-inside-loop"
  sed -n 's/.* rasterized \([0-9.e+-]*\) s$/\1/p' "$logs/structures.$run" >"$reports/raster.$run"
  [ -s "$reports/raster.$run" ] || fail "no rasterization time in the output of bench-structures"
done
loop_line=$(grep 'Inside calls' "$logs/bare-loop.1")

# --- Figures ---------------------------------------------------------------
# stats: median, minimum and maximum of the numbers on standard input.
stats() {
  sort -g | awk '{ v[NR] = $1 } END {
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%s %s %s\n", m, v[1], v[NR] }'
}
series_of() {  # NAME FIELD-COMMAND: one value per run
  local name="$1" field="$2" run
  for run in $(seq 1 "$runs"); do "$field" "$name" "$run"; done
}
time_of_command() { cat "$reports/command.$2"; }
time_of_loop() { cat "$reports/loop.$2"; }
time_of_raster() { cat "$reports/raster.$2"; }
ratios_of() {  # NUMERATOR-NAME NUMERATOR-FIELD DENOMINATOR-NAME DENOMINATOR-FIELD
  local run
  for run in $(seq 1 "$runs"); do
    awk -v a="$("$2" "$1" "$run")" -v b="$("$4" "$3" "$run")" 'BEGIN { printf "%.6f\n", a / b }'
  done
}

mib() { awk -v b="$1" 'BEGIN { printf "%.1f MiB", b / 1048576 }'; }
mb() { awk -v b="$1" 'BEGIN { if (b < 1e6) printf "%.1f kB", b / 1e3; else printf "%.1f MB", b / 1e6 }'; }

print_time() {  # LABEL "median min max"
  set -- "$1" $2
  printf '  %-40s %8.3f s   %.3f - %.3f\n' "$1" "$2" "$3" "$4"
}

peak_per_slice_kib=$(series_of per-slice peak_of | stats | cut -d' ' -f3)
peak_merged_kib=$(series_of merged peak_of | stats | cut -d' ' -f3)
peak_per_slice=$((peak_per_slice_kib * 1024))
peak_merged=$((peak_merged_kib * 1024))
memory_limit_per_slice=$((64 * 1048576))
# A merged run holds one slice's pixels at a time, whatever the series.
memory_limit_merged=$((64 * 1048576))
peak_long=$(($(peak_of merged-long 1) * 1024))
# What each slice beyond the first `slices` adds to the peak: its place in
# the stack, its sidecar entry and its line of the report, a few KiB; its
# pixels, were they kept, would be 4 bytes each (1 MiB at 512 x 512).
growth_per_slice=$(((peak_long - peak_merged) / (long_slices - slices)))
[ "$growth_per_slice" -ge 0 ] || growth_per_slice=0
growth_limit=$((64 * 1024))

echo
echo "== figures ($runs runs each, in alternation; medians, min - max)"
echo "  series: $slices slices of $rows x $columns, $(mb "$input_bytes") of input"
echo "  per-slice output: $(mb "$per_slice_bytes") in $per_slice_files files;" \
  "merged output: $(mb "$merged_bytes") in 2 files"
echo "  intersection: $command; ${loop_line#bench-inside-loop: }"
echo
print_time "dicom-convert, per-slice" "$(series_of per-slice seconds_of | stats)"
print_time "dicom-convert --merge" "$(series_of merged seconds_of | stats)"
print_time "limit, per-slice output bytes" "$(series_of limit-per-slice seconds_of | stats)"
print_time "limit, merged output bytes" "$(series_of limit-merged seconds_of | stats)"
for codec in "${codecs[@]}"; do
  print_time "dicom-convert, ${codec_label[$codec]}" "$(series_of "decoded-$codec" seconds_of | stats)"
  print_time "gdcmconv --raw + dicom-convert" "$(series_of "raw-$codec" seconds_of | stats)"
done
for format in "${export_formats[@]}"; do
  print_time "phantom-export density .$format" "$(series_of "export-$format" seconds_of | stats)"
  print_time "limit, the same bytes" "$(series_of "limit-export-$format" seconds_of | stats)"
done
print_time "intersection command" "$(series_of intersect time_of_command | stats)"
print_time "bare loop of Inside calls" "$(series_of bare-loop time_of_loop | stats)"
print_time "dicom-intersect, whole run" "$(series_of intersect seconds_of | stats)"
print_time "20 ROIs: rasterization" "$(series_of structures time_of_raster | stats)"
print_time "20 ROIs: bench-structures, whole run" "$(series_of structures seconds_of | stats)"
[ "$peer" -eq 0 ] ||
  print_time "20 ROIs: plastimatch convert" "$(series_of peer-structures seconds_of | stats)"

missed=0
judged=""
# judge VALUE LIMIT: sets judged to "ok" or "MISSED" in full mode (and notes
# a miss), to nothing in quick mode.
judge() {
  judged=""
  [ "$quick" -eq 1 ] && return 0
  if awk -v v="$1" -v l="$2" 'BEGIN { exit !(v <= l) }'; then
    judged="ok"
  else
    judged="MISSED"
    missed=1
  fi
}
print_ratio() {  # LABEL "median min max" TARGET
  set -- "$1" $2 "$3"
  judge "$2" "$5"
  printf '  %-40s %8.3f     %.3f - %.3f   target <= %s  %s\n' "$1" "$2" "$3" "$4" "$5" "$judged"
}
print_memory() {  # LABEL BYTES LIMIT-BYTES LIMIT-TEXT
  judge "$2" "$3"
  printf '  %-40s %12s   target <= %s  %s\n' "$1" "$(mib "$2")" "$4" "$judged"
}

echo
echo "== ratios, pair by pair (median, min - max)"
per_slice_ratio=$(ratios_of per-slice seconds_of limit-per-slice seconds_of | stats)
merged_ratio=$(ratios_of merged seconds_of limit-merged seconds_of | stats)
intersect_ratio=$(ratios_of intersect time_of_command bare-loop time_of_loop | stats)
print_ratio "per-slice conversion / limit" "$per_slice_ratio" 1.25
print_ratio "merged conversion / limit" "$merged_ratio" 1.3
print_ratio "intersection / bare loop" "$intersect_ratio" 1.3
print_ratio "20 ROIs: rasterization (s)" "$(series_of structures time_of_raster | stats)" 1
if [ "$peer" -eq 1 ]; then
  print_ratio "20 ROIs: bench-structures / plastimatch" \
    "$(ratios_of structures seconds_of peer-structures seconds_of | stats)" 0.5
fi
for format in "${export_formats[@]}"; do
  print_ratio "export .$format / limit" \
    "$(ratios_of "export-$format" seconds_of "limit-export-$format" seconds_of | stats)" 1.5
done
# The compressed frames are decoded in parallel, one process per core: with
# 8 cores or more the conversion takes at most a quarter of the pair.
codec_target=0.8
[ "$(nproc)" -lt 8 ] || codec_target=0.25
for codec in "${codecs[@]}"; do
  print_ratio "${codec_label[$codec]} / raw + conversion" \
    "$(ratios_of "decoded-$codec" seconds_of "raw-$codec" seconds_of | stats)" "$codec_target"
done
echo
echo "== peak memory (largest of the runs)"
print_memory "dicom-convert, per-slice" "$peak_per_slice" "$memory_limit_per_slice" "64 MiB"
print_memory "dicom-convert --merge, $slices slices" "$peak_merged" "$memory_limit_merged" \
  "64 MiB"
print_memory "dicom-convert --merge, $long_slices slices" "$peak_long" "$memory_limit_merged" \
  "64 MiB"
judge "$growth_per_slice" "$growth_limit"
printf '  %-40s %12s   target <= %s  %s\n' "  growth per slice beyond $slices" \
  "$(awk -v b="$growth_per_slice" 'BEGIN { printf "%.1f KiB", b / 1024 }')" \
  "64 KiB (a slice's pixels: $((4 * rows * columns / 1024)) KiB)" "$judged"
for codec in "${codecs[@]}"; do
  peak_kib=$(series_of "decoded-$codec" peak_of | stats | cut -d' ' -f3)
  print_memory "dicom-convert, ${codec_label[$codec]}" "$((peak_kib * 1024))" \
    "$memory_limit_per_slice" "64 MiB"
done
# dicom-intersect holds a 2-byte material index and a 4-byte density per
# voxel while it reads the phantom, then the indices and a flag a voxel;
# Geant4's own start-up memory comes on top.
intersect_peak=$(($(series_of intersect peak_of | stats | cut -d' ' -f3) * 1024))
intersect_per_voxel=$(awk -v b="$intersect_peak" -v n="$((slices * rows * columns))" \
  'BEGIN { printf "%.1f", b / n }')
judge "$intersect_per_voxel" 8
printf '  %-40s %8.1f B   target <= 8 B  %s\n' "dicom-intersect, peak per voxel" \
  "$intersect_per_voxel" "$judged"

if [ -n "$geant4_dir" ]; then
  echo
  echo "== voxel geometry (against Geant4 in $geant4_dir)"
  g4_build="$build_dir-geant4"
  g4_config=(-DCMAKE_PREFIX_PATH="$geant4_dir")
  [ ! -f "$geant4_dir/Geant4Config.cmake" ] || g4_config+=(-DGeant4_DIR="$geant4_dir")
  cmake -S "$root" -B "$g4_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDICOM_USE_STANDIN=OFF \
    -DDICOM_BUILD_BENCHMARKS=ON -DDICOM_BUILD_TESTS=OFF "${g4_config[@]}" >/dev/null
  cmake --build "$g4_build" -j"$(build_jobs)" --target bench-geometry phantom-dose >/dev/null
  geantinos=20000
  [ "$quick" -eq 0 ] || geantinos=500
  "$g4_build/bin/bench-geometry" "$isec/ALL.tvox" "$geantinos" "$runs" >"$logs/geometry" 2>&1 ||
    { tail -5 "$logs/geometry" >&2; fail "bench-geometry failed"; }
  geometry_line() { grep "^bench-geometry: $1" "$logs/geometry"; }
  # Per round: the project's time per geantino over the stock one's.
  time_ratios() {
    geometry_line "$1 " | awk '{ print $7 / $4 }' | stats
  }
  build_seconds=$(geometry_line build | awk '{ print $3 }')
  per_voxel=$(geometry_line "peak beyond read" | awk '{ print $5 }')
  echo "  $(geometry_line voxels | cut -d' ' -f2-) voxels; $(geometry_line build | cut -d' ' -f2-)"
  judge "$build_seconds" 2
  printf '  %-40s %8.3f s   target <= 2 s  %s\n' "geometry build" "$build_seconds" "$judged"
  judge "$per_voxel" 12
  printf '  %-40s %8.1f B   target <= 12 B  %s\n' "peak memory per voxel beyond the read" \
    "$per_voxel" "$judged"
  print_ratio "geantino time, project / stock, skipping" "$(time_ratios skip)" 1.0
  print_ratio "geantino time, project / stock, no skipping" "$(time_ratios noskip)" 0.25
  echo "  (geantinos per second and steps per geantino, round by round, in $logs/geometry;"
  echo "   with density bins the project's phantom takes about as long skipping as not)"

  # The dose scorer: 6 MeV photons front to back through the middle of the
  # merged phantom, the same histories (one seed) with and without scoring,
  # round by round; the transport's time per step of each, as phantom-dose
  # prints it.
  photons=20000
  [ "$quick" -eq 0 ] || photons=500
  dose_run() {  # ROUND LABEL OPTIONS...
    local round="$1" label="$2"
    shift 2
    (cd "$isec" && "$g4_build/bin/phantom-dose" ALL.tvox --particle gamma --energy 6 \
       --beam "0 -1000 0 0 1 0" --field-size 50 --events "$photons" "$@") \
      >"$logs/dose-$label.$round" 2>&1 ||
      { tail -5 "$logs/dose-$label.$round" >&2; fail "phantom-dose failed"; }
    awk '/^transport / { print $(NF - 3) }' "$logs/dose-$label.$round" >"$reports/dose-$label.$round"
  }
  for ((run = 1; run <= runs; run++)); do
    dose_run "$run" scored -o "$work_dir/dose.dcm"
    dose_run "$run" bare --no-score
  done
  rm -f "$work_dir/dose.dcm" "$work_dir/dose-uncertainty.dcm"
  time_of_dose() { cat "$reports/dose-$1.$2"; }
  dose_ratios=$(for ((run = 1; run <= runs; run++)); do
    awk -v a="$(time_of_dose scored "$run")" -v b="$(time_of_dose bare "$run")" \
      'BEGIN { print a / b }'
  done | stats)
  echo "  $(grep '^transport' "$logs/dose-scored.1") with the scorer, round 1"
  print_ratio "time per step, scored / transport alone" "$dose_ratios" 1.2
fi

if [ "$micro" -eq 1 ]; then
  echo
  echo "== micro-benchmarks"
  if [ "$quick" -eq 1 ]; then
    (cd "$work_dir" && "$bin/dicom_micro_bench" --benchmark_min_time=0.01)
  else
    (cd "$work_dir" && "$bin/dicom_micro_bench")
  fi
fi

if [ "$quick" -eq 1 ]; then
  echo
  echo "== quick mode: every step ran and agreed; no timing is checked"
  exit 0
fi
if [ "$missed" -ne 0 ]; then
  echo
  echo "== a target was missed" >&2
  exit 1
fi
echo
echo "== every target met"
