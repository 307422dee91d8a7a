#!/usr/bin/env bash
# Converts many series folders at once: one independent dicom-convert run per
# folder, run by GNU parallel.
#
#   scripts/convert-many.sh [--jobs N] [--joblog FILE] [--resume-failed]
#                           FOLDER... [-- DICOM-CONVERT-OPTION...]
#
# Each run is "dicom-convert OPTIONS -- FOLDER", started from the current
# directory (so that a relative FOLDER or --materials FILE means what it
# means to the user), and writes only in FOLDER: its phantom files, and its
# standard output and error in FOLDER/dicom-convert.log. --jobs N runs at
# most N at a time (default: one per core). GNU parallel's job log goes to
# FILE (default ./convert-many.joblog), one line per run with its exit value;
# --resume-failed, given the same folders in the same order and the same job
# log, runs again only the folders that failed or did not run. At the end
# every failed folder is named with its status, and a line counts them.
#
# dicom-convert is build/bin/dicom-convert of this repository, or the
# program that $DICOM_CONVERT names.
#
# Exit status: 0 every folder converted, 1 some folders failed (listed on
# standard error), 2 wrong command line, 3 GNU parallel or dicom-convert
# missing, 4 GNU parallel itself failed.
set -euo pipefail
shopt -s extglob
root="$(cd "$(dirname "$0")/.." && pwd)"
convert="${DICOM_CONVERT:-$root/build/bin/dicom-convert}"

usage() {
  [ $# -eq 0 ] || echo "convert-many: $*" >&2
  echo "usage: scripts/convert-many.sh [--jobs N] [--joblog FILE] [--resume-failed]" \
    "FOLDER... [-- DICOM-CONVERT-OPTION...]" >&2
  exit 2
}

jobs=""
joblog="convert-many.joblog"
resume=()
folders=()
options=()
while [ $# -gt 0 ]; do
  case "$1" in
    --jobs)
      if [ $# -lt 2 ] || ! [[ "$2" =~ ^[1-9][0-9]*$ ]]; then
        usage "--jobs needs a whole number of at least 1"
      fi
      jobs="$2"
      shift 2
      ;;
    --joblog)
      if [ $# -lt 2 ] || [ -z "$2" ]; then
        usage "--joblog needs a file name"
      fi
      joblog="$2"
      shift 2
      ;;
    --resume-failed)
      resume=(--resume-failed)
      shift
      ;;
    --help)
      sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'
      exit 0
      ;;
    --)
      shift
      options=("$@")
      break
      ;;
    -*) usage "unknown option $1 (dicom-convert's options go after --)" ;;
    *)
      # study/*/ gives trailing slashes; the logs are named without them.
      folder="$1"
      [ "$folder" = / ] || folder="${folder%%+(/)}"
      folders+=("$folder")
      shift
      ;;
  esac
done
[ ${#folders[@]} -gt 0 ] || usage "no folder given"
for folder in "${folders[@]}"; do
  [ -d "$folder" ] || usage "$folder is not a folder"
done

if ! parallel --version 2>/dev/null | grep -q '^GNU parallel'; then
  echo "convert-many: GNU parallel is not installed (scripts/setup.sh installs Debian's parallel)" >&2
  exit 3
fi
if [ ! -x "$convert" ]; then
  echo "convert-many: no dicom-convert at $convert (build it with scripts/run-sample.sh," \
    "or name it in DICOM_CONVERT)" >&2
  exit 3
fi

# The command of one run, with parallel's {} (the folder, quoted by parallel)
# as its last argument, after "--" so that no folder name is taken for an
# option, and in its log's name; the program and the options are quoted here.
command="$(printf '%q ' "$convert" "${options[@]}")"
command+='-- {} >{}/dicom-convert.log 2>&1'

# The folders go through standard input NUL-separated, so that any name
# (blanks, quotes, line ends) reaches its run as it is. --will-cite: the
# author's request for a citation is acknowledged in the README; without it
# parallel asks on a terminal.
status=0
printf '%s\0' "${folders[@]}" |
  parallel --will-cite --null --jobs "${jobs:-100%}" --joblog "$joblog" "${resume[@]}" \
    "$command" || status=$?

if [ ! -f "$joblog" ]; then
  echo "convert-many: GNU parallel ended with status $status and wrote no job log $joblog" >&2
  exit 4
fi

# The job log's last line for each job (a resumed run appends its lines) gives
# its exit value and the signal that ended it, if one did. Sequence numbers
# count the folders in the order given.
declare -A outcome=()
while IFS=$'\t' read -r seq exitval signal; do
  outcome[$seq]="$exitval $signal"
done < <(awk -F '\t' 'NR > 1 { print $1 "\t" $7 "\t" $8 }' "$joblog")

converted=0
failed=0
for ((job = 1; job <= ${#folders[@]}; job++)); do
  folder="${folders[job - 1]}"
  read -r exitval signal <<<"${outcome[$job]:-none 0}"
  if [ "$exitval" = none ]; then
    echo "convert-many: failed: $folder: not run" >&2
  elif [ "$signal" != 0 ]; then
    echo "convert-many: failed: $folder: ended by signal $signal (log: $folder/dicom-convert.log)" >&2
  elif [ "$exitval" != 0 ]; then
    echo "convert-many: failed: $folder: status $exitval (log: $folder/dicom-convert.log)" >&2
  else
    converted=$((converted + 1))
    continue
  fi
  failed=$((failed + 1))
done

echo "convert-many: $converted of ${#folders[@]} folders converted, $failed failed (job log: $joblog)"
if [ "$failed" -gt 0 ]; then
  exit 1
fi
if [ "$status" -ne 0 ]; then
  echo "convert-many: GNU parallel ended with status $status" >&2
  exit 4
fi
