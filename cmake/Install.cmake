# Installs the library, its headers, the command-line hosts, a CMake package
# (find_package(DicomPhantom) -> DicomPhantom::DicomPhantom) and a pkg-config
# file. Built against the stand-in, the stand-in's library and headers are
# installed too, so that a host compiles against the same Geant4 API; built
# against a real Geant4, the package configuration asks for Geant4 instead.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(DICOM_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/DicomPhantom)

install(TARGETS DicomPhantom DicomGeant4 EXPORT DicomPhantomTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES
  include/DicomHandler.hh
  include/DicomConversion.hh
  include/DicomPixelTable.hh
  include/DicomByteOrder.hh
  include/DicomPhantomZSliceHeader.hh
  include/DicomIntersectVolume.hh
  include/DicomPhantomParameterisation.hh
  include/DicomPhantomGeometry.hh
  include/DicomMaterialFile.hh
  include/DicomSliceInspection.hh
  include/DicomVolumeGeometry.hh
  include/DicomVolumeFile.hh
  include/DicomDoseGrid.hh
  include/DicomDoseScorer.hh
  include/DicomRTDose.hh
  include/DicomVoxelPhantom.hh
  include/DicomStructureSet.hh
  include/DicomOutputCleanup.hh
  include/DicomPhantomExport.hh
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

if(DICOM_GEANT4_STANDIN)
  install(TARGETS G4standin EXPORT DicomPhantomTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/g4standin)
  install(DIRECTORY g4standin/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/g4standin
    FILES_MATCHING PATTERN "*.hh" PATTERN "*.icc")
  set(DICOM_PC_LIBS "-lDicomPhantom -lG4standin -lCLHEP")
  set(DICOM_PC_CFLAGS "-I\${includedir} -I\${includedir}/g4standin")
  set(DICOM_PC_REQUIRES "")
else()
  # Geant4 installs no pkg-config file of its own but a geant4-config script
  # (in bin/ of an install, in the top folder of a build tree, where
  # Geant4Config.cmake lies too): its flags go into ours, so that a host links
  # the same Geant4, and the run path names Geant4's library folder. The
  # script is looked up beside Geant4_DIR at every configure, never taken
  # from the cache: a build folder configured again against another (or a
  # moved) Geant4 must not keep the first one's script. Without flags the
  # package would be unusable, so a missing or failing script stops here.
  unset(DICOM_GEANT4_CONFIG CACHE)
  find_program(DICOM_GEANT4_CONFIG geant4-config NO_DEFAULT_PATH
    HINTS ${Geant4_DIR}/../../../bin ${Geant4_DIR})
  if(NOT DICOM_GEANT4_CONFIG)
    message(FATAL_ERROR "geant4-config not found beside Geant4_DIR=${Geant4_DIR} (looked in "
                        "its ../../../bin and in it): dicomphantom.pc takes Geant4's flags from "
                        "it; give the Geant4_DIR of a whole Geant4 installation or build tree")
  endif()
  foreach(_g4_flags cflags libs)
    execute_process(COMMAND ${DICOM_GEANT4_CONFIG} --${_g4_flags}
      RESULT_VARIABLE _g4_status
      OUTPUT_VARIABLE _g4_output OUTPUT_STRIP_TRAILING_WHITESPACE
      ERROR_VARIABLE _g4_error ERROR_STRIP_TRAILING_WHITESPACE)
    if(NOT _g4_status EQUAL 0 OR _g4_output STREQUAL "")
      message(FATAL_ERROR "${DICOM_GEANT4_CONFIG} --${_g4_flags} failed (status ${_g4_status}, "
                          "printed \"${_g4_output}\" and \"${_g4_error}\"): dicomphantom.pc "
                          "needs Geant4's flags")
    endif()
    string(TOUPPER ${_g4_flags} _g4_name)
    set(DICOM_GEANT4_${_g4_name} "${_g4_output}")
  endforeach()
  set(DICOM_PC_LIBS "-lDicomPhantom ${DICOM_GEANT4_LIBS} -Wl,--disable-new-dtags -Wl,-rpath,${DICOM_GEANT4_LIBDIR}")
  set(DICOM_PC_CFLAGS "-I\${includedir} ${DICOM_GEANT4_CFLAGS}")
  set(DICOM_PC_REQUIRES "")
  math(EXPR _g4_next_minor "${Geant4_VERSION_MINOR} + 1")
  set(DICOM_GEANT4_NEXT_SERIES "${Geant4_VERSION_MAJOR}.${_g4_next_minor}")
endif()

# Every command-line tool: the executables of the folders that apps/ adds
# (the static libraries of apps/common/ are linked into them, not installed).
set(DICOM_TOOL_TARGETS)
get_property(_app_dirs DIRECTORY ${PROJECT_SOURCE_DIR}/apps PROPERTY SUBDIRECTORIES)
foreach(_dir ${_app_dirs})
  get_property(_targets DIRECTORY ${_dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(_target ${_targets})
    get_target_property(_type ${_target} TYPE)
    if(_type STREQUAL "EXECUTABLE")
      list(APPEND DICOM_TOOL_TARGETS ${_target})
    endif()
  endforeach()
endforeach()
if(DICOM_TOOL_TARGETS)
  install(TARGETS ${DICOM_TOOL_TARGETS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(EXPORT DicomPhantomTargets NAMESPACE DicomPhantom:: DESTINATION ${DICOM_CMAKE_DIR})
configure_package_config_file(cmake/DicomPhantomConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/DicomPhantomConfig.cmake
  INSTALL_DESTINATION ${DICOM_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/DicomPhantomConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES
  ${CMAKE_CURRENT_BINARY_DIR}/DicomPhantomConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/DicomPhantomConfigVersion.cmake
  DESTINATION ${DICOM_CMAKE_DIR})

configure_file(cmake/dicomphantom.pc.in ${CMAKE_CURRENT_BINARY_DIR}/dicomphantom.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/dicomphantom.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
