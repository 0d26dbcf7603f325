# Installation and the CMake package: an application finds the library with
#   find_package(zovscan REQUIRED)
#   target_link_libraries(app PRIVATE zovscan::zovscan)
# zovscan::zovscan is an interface target over every static library of the
# project. Headers go to include/zovscan with the layout of src/ (includes
# are written "api/ZovBitMap.h", "zxing/common/Result.h", ...), the resource
# bundle to share/zovscan, whose path the package gives as
# zovscan_BUNDLE_DIR.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ZOV_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/zovscan)
set(ZOV_INSTALL_BUNDLE_DIR ${CMAKE_INSTALL_DATADIR}/zovscan/QuorvelFrameWorkBundle.bundle)

# Every library target defined below src/, so that libraries added later
# are installed without touching this file.
function(zov_collect_library_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  set(libs)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(type MATCHES "^(STATIC|SHARED|INTERFACE)_LIBRARY$")
      list(APPEND libs ${t})
    endif()
  endforeach()
  foreach(sub IN LISTS subdirs)
    zov_collect_library_targets(${sub} more)
    list(APPEND libs ${more})
  endforeach()
  set(${out} ${libs} PARENT_SCOPE)
endfunction()

zov_collect_library_targets(${PROJECT_SOURCE_DIR}/src zov_installed_libraries)

add_library(zovscan_package INTERFACE)
set_target_properties(zovscan_package PROPERTIES EXPORT_NAME zovscan)
target_link_libraries(zovscan_package INTERFACE ${zov_installed_libraries})

install(TARGETS ${zov_installed_libraries} zovscan_package
  EXPORT zovscanTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(EXPORT zovscanTargets
  NAMESPACE zovscan::
  DESTINATION ${ZOV_INSTALL_CMAKEDIR})

install(DIRECTORY ${PROJECT_SOURCE_DIR}/src/
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zovscan
  FILES_MATCHING PATTERN "*.h" PATTERN "*.hpp" PATTERN "*.inl")

install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/QuorvelFrameWorkBundle.bundle
  DESTINATION ${CMAKE_INSTALL_DATADIR}/zovscan)

configure_package_config_file(
  ${PROJECT_SOURCE_DIR}/cmake/zovscanConfig.cmake.in
  ${PROJECT_BINARY_DIR}/zovscanConfig.cmake
  INSTALL_DESTINATION ${ZOV_INSTALL_CMAKEDIR}
  PATH_VARS ZOV_INSTALL_BUNDLE_DIR)
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/zovscanConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMinorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/zovscanConfig.cmake
  ${PROJECT_BINARY_DIR}/zovscanConfigVersion.cmake
  DESTINATION ${ZOV_INSTALL_CMAKEDIR})
