#!/bin/bash
# A Slurm job array: one batch of a dose simulation per task, each with a
# seed of its own, then one command that sums them:
#
#   jobid=$(sbatch --parsable --array=1-100 scripts/dose-array.sbatch \
#           PHANTOM --particle gamma --energy 6 --beam "0 0 -300 0 0 1" --events 100000)
#   sbatch --dependency=afterok:"$jobid" --wrap \
#          'phantom-dose-sum batches/batch-*.dcm -o DOSE.dcm --mha DOSE.mha'
#
# Task K runs `phantom-dose OPTIONS --seed K -o batches/batch-K.dcm` from the
# folder sbatch was started in (DOSE_BATCH_DIR names another folder than
# batches/, PHANTOM_DOSE another program than the phantom-dose on PATH),
# with its output in batches/batch-K.log; the batch's uncertainty goes to
# batch-K-uncertainty.dcm beside it. The task ends with phantom-dose's own
# exit status, so that `sacct -j JOBID -X --format=JobID,State,ExitCode`
# shows which batches failed, and `sbatch --array=3,17 ...` runs those again
# with the same seeds. Each batch is a simulation of its own histories: the
# batches' sum is a run of all of them, and their spread gives its
# uncertainty.
#
# The --array below is a placeholder: the command line's --array=1-N
# replaces it.
#SBATCH --job-name=phantom-dose
#SBATCH --array=1-1
#SBATCH --cpus-per-task=1
#SBATCH --time=04:00:00
#SBATCH --output=slurm-%A_%a.out
set -euo pipefail
task="${SLURM_ARRAY_TASK_ID:?not a task of a Slurm job array}"
folder="${DOSE_BATCH_DIR:-batches}"
mkdir -p "$folder"
exec "${PHANTOM_DOSE:-phantom-dose}" "$@" --seed "$task" -o "$folder/batch-$task.dcm" \
  >"$folder/batch-$task.log" 2>&1
