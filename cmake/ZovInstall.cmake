# Installation and the CMake package: an application finds the library with
#   find_package(zovscan REQUIRED)
#   target_link_libraries(app PRIVATE zovscan::zovscan)
# zovscan::zovscan is an interface target over every static library of the
# project but the video library. That one, the only library that links FFmpeg
# (the capture sources for video files, video devices and folders of
# pictures), is the optional component "video":
#   find_package(zovscan REQUIRED COMPONENTS video)
#   target_link_libraries(app PRIVATE zovscan::zovscan zovscan::zov_video)
# with a pkg-config file of its own, zovscan-video.pc. Headers go to include/zovscan with the layout of src/ (includes
# are written "api/ZovBitMap.h", "zxing/common/Result.h", ...), the resource
# bundle to share/zovscan, whose path the package gives as
# zovscan_BUNDLE_DIR. A pkg-config file, zovscan.pc, sits beside the CMake
# package for builds that do not use CMake.
#
# The installed header platform/InstalledBundle.h is written at install time
# with the bundle's installed folder (the prefix given to cmake --install
# counts), so that programs compiled against the installed headers find the
# bundle by themselves.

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
set(zov_video_libraries zov_video)
list(REMOVE_ITEM zov_installed_libraries ${zov_video_libraries})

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
install(TARGETS ${zov_video_libraries}
  EXPORT zovscanVideoTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(EXPORT zovscanVideoTargets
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

# The installed bundle's folder, written into the installed headers. The
# prefix is the one in force at install time (cmake --install --prefix);
# DESTDIR only stages the files.
set(zov_bundle_header_code [=[
set(zov_datadir "@CMAKE_INSTALL_DATADIR@")
if(NOT IS_ABSOLUTE "${zov_datadir}")
  set(zov_datadir "${CMAKE_INSTALL_PREFIX}/${zov_datadir}")
endif()
set(zov_includedir "@CMAKE_INSTALL_INCLUDEDIR@")
if(NOT IS_ABSOLUTE "${zov_includedir}")
  set(zov_includedir "${CMAKE_INSTALL_PREFIX}/${zov_includedir}")
endif()
set(zov_bundle "${zov_datadir}/zovscan/QuorvelFrameWorkBundle.bundle")
string(REPLACE "\\" "\\\\" zov_bundle_c "${zov_bundle}")
string(REPLACE "\"" "\\\"" zov_bundle_c "${zov_bundle_c}")
set(zov_header "$ENV{DESTDIR}${zov_includedir}/zovscan/platform/InstalledBundle.h")
message(STATUS "Installing: ${zov_header} (bundle ${zov_bundle})")
file(WRITE "${zov_header}" "#pragma once

// Written when the library was installed: the folder of the installed
// resource bundle. Every program compiled against these headers registers
// it before main runs, so the detector's models are found without any
// setting (see platform/Bundle.h).

#include \"platform/Bundle.h\"

namespace platform::installed {
[[maybe_unused]] static const bool kBundleRegistered =
    Bundle::setInstalledBundlePath(\"${zov_bundle_c}\");
}  // namespace platform::installed
")
]=])
string(CONFIGURE "${zov_bundle_header_code}" zov_bundle_header_code @ONLY)
install(CODE "${zov_bundle_header_code}")

# pkg-config: the static libraries in one group (their order then does not
# matter), the symbols that keep the detector and the operator sets, and the
# libraries they use. Keep the last two lists in step with src/CMakeLists.txt.
set(zov_pc_libs)
set(zov_pc_options)
foreach(t IN LISTS zov_installed_libraries)
  get_target_property(type ${t} TYPE)
  if(type STREQUAL "STATIC_LIBRARY")
    get_target_property(name ${t} OUTPUT_NAME)
    if(NOT name)
      set(name ${t})
    endif()
    string(APPEND zov_pc_libs " -l${name}")
  endif()
  get_target_property(options ${t} INTERFACE_LINK_OPTIONS)
  if(options)
    foreach(o IN LISTS options)
      string(REGEX REPLACE "^LINKER:" "-Wl," o "${o}")
      string(APPEND zov_pc_options " ${o}")
    endforeach()
  endif()
endforeach()
set(ZOV_PC_REQUIRES "icu-uc icu-i18n libpng libjpeg libwebp libwebpdemux libtiff-4")
set(ZOV_PC_LIBS "-L\${libdir}${zov_pc_options} -Wl,--start-group${zov_pc_libs} -Wl,--end-group -lzint -lgif -pthread -ldl")
set(ZOV_INSTALL_PKGCONFIGDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
# The prefix is found from the file's own folder, so the installed tree can move.
file(RELATIVE_PATH zov_pc_to_prefix "/zovroot/${ZOV_INSTALL_PKGCONFIGDIR}" "/zovroot")
string(REGEX REPLACE "/$" "" zov_pc_to_prefix "${zov_pc_to_prefix}")
set(ZOV_PC_PREFIX "\${pcfiledir}/${zov_pc_to_prefix}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/zovscan.pc.in ${PROJECT_BINARY_DIR}/zovscan.pc @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/cmake/zovscan-video.pc.in ${PROJECT_BINARY_DIR}/zovscan-video.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/zovscan.pc ${PROJECT_BINARY_DIR}/zovscan-video.pc
  DESTINATION ${ZOV_INSTALL_PKGCONFIGDIR})
