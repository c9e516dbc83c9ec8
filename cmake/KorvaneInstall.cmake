# Installs the speech package for other C++ programs: its static libraries, their headers
# under include/ with the paths the sources use, the Korvane CMake package (Korvane::korvane)
# and korvane.pc. Everything goes to the "korvane" install component.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The platform libraries korvane links, and the clustering core it needs at link time; each
# before the ones it uses, which is the order a static link line wants.
set(korvane_platform_folders audio net ml text log concurrency dsp sys)
set(korvane_libraries korvane fastclusterwrapper)
foreach(folder IN LISTS korvane_platform_folders)
  list(APPEND korvane_libraries platform_${folder})
endforeach()
# In a shared library folder only korvane's own archive keeps a bare name.
foreach(library IN LISTS korvane_libraries)
  target_compile_features(${library} PUBLIC cxx_std_20)
  if(NOT library STREQUAL "korvane")
    set_target_properties(${library} PROPERTIES OUTPUT_NAME "korvane_${library}")
  endif()
endforeach()

set(korvane_cmake_dir "${CMAKE_INSTALL_LIBDIR}/cmake/Korvane")

install(TARGETS ${korvane_libraries} EXPORT KorvaneTargets
  ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT korvane
  INCLUDES DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")
install(DIRECTORY "${PROJECT_SOURCE_DIR}/src/korvane" DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}" COMPONENT korvane
  FILES_MATCHING PATTERN "*.h")
foreach(folder IN LISTS korvane_platform_folders)
  install(DIRECTORY "${PROJECT_SOURCE_DIR}/src/platform/${folder}" DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/platform"
    COMPONENT korvane FILES_MATCHING PATTERN "*.h")
endforeach()

install(EXPORT KorvaneTargets NAMESPACE Korvane:: DESTINATION "${korvane_cmake_dir}" COMPONENT korvane)
configure_package_config_file("${CMAKE_CURRENT_LIST_DIR}/install/KorvaneConfig.cmake.in"
  "${PROJECT_BINARY_DIR}/KorvaneConfig.cmake" INSTALL_DESTINATION "${korvane_cmake_dir}")
# Before 1.0 a minor version may change the interfaces.
write_basic_package_version_file("${PROJECT_BINARY_DIR}/KorvaneConfigVersion.cmake"
  VERSION "${PROJECT_VERSION}" COMPATIBILITY SameMinorVersion)
install(FILES "${PROJECT_BINARY_DIR}/KorvaneConfig.cmake" "${PROJECT_BINARY_DIR}/KorvaneConfigVersion.cmake"
  DESTINATION "${korvane_cmake_dir}" COMPONENT korvane)

# The prefix is found from the file's own place, so `cmake --install --prefix` anywhere works.
string(REGEX REPLACE "[^/]+" ".." korvane_pc_prefix "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
set(korvane_pc_libs "")
foreach(library IN LISTS korvane_libraries)
  get_target_property(output_name ${library} OUTPUT_NAME)
  if(NOT output_name)
    set(output_name "${library}")
  endif()
  string(APPEND korvane_pc_libs " -l${output_name}")
endforeach()
configure_file("${CMAKE_CURRENT_LIST_DIR}/install/korvane.pc.in" "${PROJECT_BINARY_DIR}/korvane.pc" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/korvane.pc" DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig" COMPONENT korvane)
