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
  include/DicomMaterialFile.hh
  include/DicomSliceInspection.hh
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
  # the same Geant4, and the run path names Geant4's library folder.
  find_program(DICOM_GEANT4_CONFIG geant4-config NO_DEFAULT_PATH
    HINTS ${Geant4_DIR}/../../../bin ${Geant4_DIR})
  if(DICOM_GEANT4_CONFIG)
    execute_process(COMMAND ${DICOM_GEANT4_CONFIG} --cflags
      OUTPUT_VARIABLE DICOM_GEANT4_CFLAGS OUTPUT_STRIP_TRAILING_WHITESPACE)
    execute_process(COMMAND ${DICOM_GEANT4_CONFIG} --libs
      OUTPUT_VARIABLE DICOM_GEANT4_LIBS OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(DICOM_PC_LIBS "-lDicomPhantom ${DICOM_GEANT4_LIBS} -Wl,--disable-new-dtags -Wl,-rpath,${DICOM_GEANT4_LIBDIR}")
    set(DICOM_PC_CFLAGS "-I\${includedir} ${DICOM_GEANT4_CFLAGS}")
    set(DICOM_PC_REQUIRES "")
  else()
    message(WARNING "geant4-config not found beside ${Geant4_DIR}: dicomphantom.pc asks "
                    "pkg-config for a package 'geant4', which a host must provide")
    set(DICOM_PC_LIBS "-lDicomPhantom")
    set(DICOM_PC_CFLAGS "-I\${includedir}")
    set(DICOM_PC_REQUIRES "Requires: geant4")
  endif()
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
