#!/usr/bin/env bash
# Installs the Debian 12 packages that the build and the tests need, when
# they are missing. Run as root (CI and these machines are); elsewhere it only
# lists what is missing.
set -euo pipefail

PACKAGES=(cmake g++ make libclhep-dev libgtest-dev libgmock-dev libbenchmark-dev
          libpng-dev valgrind clang libclang-rt-dev pkg-config
          libexpat1-dev xz-utils nlohmann-json3-dev libgdcm-dev libgdcm-tools zlib1g-dev
          parallel python3-pydicom  # pydicom: its test files hold a real chest CT slice
          libnifti2-dev  # NIfTI-1 headers of exported volumes
          python3-nibabel dicom3tools plastimatch  # independent readers and checkers in tests
          python3-pil)  # scripts/dose-picture.py, the README's dose picture

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "setup: missing packages (install them as root): ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${missing[@]}"
