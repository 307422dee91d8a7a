# Sourced by the build scripts. GEANT4_DIR names a Geant4 to build against:
# its installation prefix (or build tree), or the folder of its
# Geant4Config.cmake. Without it the project builds against its stand-in.

# The folder of Geant4Config.cmake for a GEANT4_DIR; fails with a line on
# standard error when it holds no Geant4.
geant4_config_dir() {
  local given="$1" candidate
  for candidate in "$given" "$given/lib/cmake/Geant4" "$given/lib64/cmake/Geant4"; do
    if [ -f "$candidate/Geant4Config.cmake" ]; then
      (cd "$candidate" && pwd)
      return 0
    fi
  done
  echo "GEANT4_DIR=$given: no Geant4Config.cmake there nor in lib/cmake/Geant4 below it" >&2
  return 1
}

# Sets the array geant4_options to CMake's options for a build against
# GEANT4_DIR when it is set, against the stand-in otherwise.
set_geant4_options() {
  if [ -n "${GEANT4_DIR:-}" ]; then
    local dir
    dir="$(geant4_config_dir "$GEANT4_DIR")" || return 1
    geant4_options=(-DGeant4_DIR="$dir" -DDICOM_USE_STANDIN=OFF)
  else
    geant4_options=(-DDICOM_USE_STANDIN=ON)
  fi
}
