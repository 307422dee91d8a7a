# shellcheck shell=bash
# Sourced by the build scripts: what they build and with how many jobs.

# The command-line tools: what the README's commands run, and what
# scripts/run-sample.sh builds (the tests are left to a full build).
# shellcheck disable=SC2034 # used by the scripts that source this file
dicom_tools=(dicom-convert dicom-sample dicom-index phantom-preview phantom-info
             dicom-intersect phantom-export phantom-dose-sum)

# The tools that need Geant4's transport and exist in a build against the
# real toolkit only: the folders apps/CMakeLists.txt adds under
# if(NOT DICOM_GEANT4_STANDIN), each named after its one program.
geant4_only_tools() {
  awk '/^if\(NOT DICOM_GEANT4_STANDIN\)/ { inside = 1; next }
       /^endif\(\)/ { inside = 0 }
       inside && /add_subdirectory\([A-Za-z0-9_-]+\)/ {
         sub(/.*add_subdirectory\(/, ""); sub(/\).*/, ""); print }' "$(dirname "${BASH_SOURCE[0]}")/../../apps/CMakeLists.txt" |
    grep -v '^common/' || true
}

# The number of build jobs: CMAKE_BUILD_PARALLEL_LEVEL when it is set (an
# explicit -j would override what the user chose), the number of cores
# otherwise.
build_jobs() {
  echo "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
}
