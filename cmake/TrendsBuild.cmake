# Quellix Trends (trends/) is built the way an outside author builds a plug-in:
# its own CMake project, which knows nothing of this tree but
# find_package(VelmoraSDK). This build installs its SDK (the "sdk" component)
# into a staging prefix inside the build tree and builds trends/ against that
# prefix as an external project, into bin/QuellixTrends.so beside Quellix.so.
#
# Incremental both ways: the SDK is staged again when pluginsdk, the base
# classes, a header or the package's files change (cmake --install copies only
# what differs), and the plug-in's own build runs at every build of this one and
# decides for itself, from its sources, the staged headers and the staged
# library, what is out of date.
include(ExternalProject)

set(VELMORA_SDK_STAGING ${PROJECT_BINARY_DIR}/sdk-staging)
if(WIN32)
  set(QUELLIX_TRENDS_LIBRARY ${PROJECT_BINARY_DIR}/bin/QuellixTrends.dll)
else()
  set(QUELLIX_TRENDS_LIBRARY ${PROJECT_BINARY_DIR}/bin/QuellixTrends.so)
endif()

file(GLOB staged_headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/host/include/velmora/*.h)
set(staged_stamp ${VELMORA_SDK_STAGING}/staged.stamp)
add_custom_command(
  OUTPUT ${staged_stamp}
  COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR} -DPREFIX=${VELMORA_SDK_STAGING}
          -DSTAMP=${staged_stamp} -P ${PROJECT_SOURCE_DIR}/cmake/StageSdk.cmake
  DEPENDS pluginsdk velmora_plugin_base $<TARGET_OBJECTS:velmora_plugin_base> velmora_safe_file ${staged_headers}
          $<$<BOOL:${WIN32}>:velmora_imgui>
          ${PROJECT_SOURCE_DIR}/cmake/VelmoraPlugin.cmake ${PROJECT_SOURCE_DIR}/cmake/velmora_plugin.map
          ${PROJECT_SOURCE_DIR}/cmake/VelmoraSDKConfig.cmake.in ${PROJECT_SOURCE_DIR}/cmake/VelmoraInstall.cmake
          ${PROJECT_SOURCE_DIR}/cmake/StageSdk.cmake ${PROJECT_SOURCE_DIR}/cmake/velmora_version.rc.in ${PROJECT_SOURCE_DIR}/cmake/PathMaps.cmake
  COMMENT "Staging the Velmora SDK package for Quellix Trends"
  VERBATIM)
add_custom_target(velmora_sdk_staged DEPENDS ${staged_stamp})

# A sanitizer build builds the plug-in with the sanitizers too.
set(trends_cxx_flags "")
set(trends_link_flags "")
if(QUELLIX_SANITIZE)
  set(trends_cxx_flags "-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer")
  set(trends_link_flags "-fsanitize=address,undefined")
endif()

set(trends_args
  -DCMAKE_PREFIX_PATH=${VELMORA_SDK_STAGING}
  -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
  -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER}
  -DCMAKE_LIBRARY_OUTPUT_DIRECTORY=${PROJECT_BINARY_DIR}/bin)
if(WIN32)
  # As an author builds a plug-in DLL: with the toolchain file the package installs.
  list(APPEND trends_args -DCMAKE_TOOLCHAIN_FILE=${VELMORA_SDK_STAGING}/lib/cmake/VelmoraSDK/mingw-w64-x86_64.cmake)
else()
  # No run path into the staging folder: the host has pluginsdk loaded already,
  # and the plug-in carries no path of the folder it was built in.
  list(APPEND trends_args -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER} -DCMAKE_CXX_FLAGS=${trends_cxx_flags}
                          -DCMAKE_MODULE_LINKER_FLAGS=${trends_link_flags} -DCMAKE_SKIP_BUILD_RPATH=ON)
endif()

ExternalProject_Add(quellix_trends
  SOURCE_DIR ${PROJECT_SOURCE_DIR}/trends
  BINARY_DIR ${PROJECT_BINARY_DIR}/trends-build
  CMAKE_ARGS ${trends_args}
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${QUELLIX_TRENDS_LIBRARY}
  INSTALL_COMMAND ""
  DEPENDS velmora_sdk_staged)

# Installed beside Quellix.so.
install(FILES ${QUELLIX_TRENDS_LIBRARY} DESTINATION ${VELMORA_PLUGIN_DIR})
