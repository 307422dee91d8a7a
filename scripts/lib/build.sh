# shellcheck shell=bash
# Sourced by the build scripts: what they build and with how many jobs.

# The command-line tools: what the README's commands run, and what
# scripts/run-sample.sh builds (the tests are left to a full build).
# shellcheck disable=SC2034 # used by the scripts that source this file
dicom_tools=(dicom-convert dicom-sample dicom-index phantom-preview phantom-info
             dicom-intersect phantom-export phantom-dose-sum)

# The number of build jobs: CMAKE_BUILD_PARALLEL_LEVEL when it is set (an
# explicit -j would override what the user chose), the number of cores
# otherwise.
build_jobs() {
  echo "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
}
