#!/bin/bash
# A Slurm job array: one dicom-convert run per series folder, one folder per
# task, the folders listed one a line in a file (default folders.txt):
#
#   printf '%s\n' study/*/ >folders.txt
#   sbatch --array=1-"$(wc -l <folders.txt)" scripts/convert-array.sbatch [DICOM-CONVERT-OPTION...]
#
# Task K converts the folder on line K (whatever its name: "--" goes before
# it), from the folder sbatch was started in, and writes the run's output to
# FOLDER/dicom-convert.log. The task ends
# with dicom-convert's own exit status (2 for a line that names no folder),
# so that `sacct -j JOBID -X --format=JobID,State,ExitCode` shows which
# folders failed and why. FOLDER_LIST names another list, DICOM_CONVERT
# another program than the dicom-convert on PATH.
#
# The --array below is a placeholder: the command line's --array=1-N
# replaces it.
#SBATCH --job-name=dicom-convert
#SBATCH --array=1-1
#SBATCH --cpus-per-task=1
#SBATCH --time=00:30:00
#SBATCH --output=slurm-%A_%a.out
set -euo pipefail
list="${FOLDER_LIST:-folders.txt}"
folder="$(sed -n "${SLURM_ARRAY_TASK_ID:?not a task of a Slurm job array}p" "$list")"
if [ -z "$folder" ]; then
  echo "convert-array: line $SLURM_ARRAY_TASK_ID of $list names no folder" >&2
  exit 2
fi
# "--" ends dicom-convert's options, so that a folder named "-x/" is a folder.
exec "${DICOM_CONVERT:-dicom-convert}" "$@" -- "$folder" >"$folder/dicom-convert.log" 2>&1
