# What `cmake --install BUILD --prefix P` puts under P (docs/sdk.md lists the
# same, and tests/sdk_package_test.cpp holds the install to that list). Every
# path inside P is relative to P, so the whole tree may be moved elsewhere.
#   include/velmora/*.h                  the SDK headers
#   lib/libpluginsdk.so                  the SDK library
#   lib/libvelmora_safe_file.a           safe files, compiled into each plug-in
#   lib/velmora/objects-CONFIG/...       the plug-in base classes, as an object file
#   lib/cmake/VelmoraSDK/                the CMake package: find_package(VelmoraSDK)
#   bin/velmora-sim                      the host program (finds pluginsdk in ../lib)
#   bin/velmora-sim-live                 its live window, which `velmora-sim live` runs
#   lib/velmora/plugins/Quellix.so       the Quellix plug-in
#   lib/velmora/plugins/QuellixTrends.so the Quellix Trends plug-in (TrendsBuild.cmake)
#   bin/Quellix.so                       a relative link to the plug-in: the
#                                        program's default is Quellix.so beside it
# The SDK alone (headers, pluginsdk, base classes, package) is the component
# "sdk": `cmake --install BUILD --component sdk --prefix P` installs what a
# plug-in is built with, and nothing that is built with it.
include(CMakePackageConfigHelpers)

set(VELMORA_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/VelmoraSDK)
if(WIN32)
  set(VELMORA_PLUGIN_DIR ${CMAKE_INSTALL_BINDIR})
else()
  set(VELMORA_PLUGIN_DIR ${CMAKE_INSTALL_LIBDIR}/velmora/plugins)
endif()

# The package's version is the host API version that its plug-ins are built
# for: a host refuses every other, so find_package(VelmoraSDK 95) accepts 95.x only.
file(STRINGS ${PROJECT_SOURCE_DIR}/host/include/velmora/plugin.h api_line REGEX "kHostApiVersion = [0-9]+;")
string(REGEX MATCH "kHostApiVersion = ([0-9]+)" api_line "${api_line}")
set(VELMORA_HOST_API_VERSION "${CMAKE_MATCH_1}")
if(NOT VELMORA_HOST_API_VERSION)
  message(FATAL_ERROR "kHostApiVersion not found in host/include/velmora/plugin.h")
endif()

# ---- the SDK
install(DIRECTORY ${PROJECT_SOURCE_DIR}/host/include/velmora
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT sdk FILES_MATCHING PATTERN "*.h")
# Objects built with the sanitizers call into their run-time libraries: whatever
# links them must link those too.
if(QUELLIX_SANITIZE)
  target_link_options(velmora_plugin_base INTERFACE -fsanitize=address,undefined)
  target_link_options(velmora_safe_file INTERFACE -fsanitize=address,undefined)
endif()
set(sdk_targets pluginsdk velmora_plugin_base velmora_safe_file)
if(WIN32)
  # Windows has no Dear ImGui package: the SDK's own build of it, with its
  # configuration header, is part of the package (Velmora::imgui).
  list(APPEND sdk_targets velmora_imgui)
  install(DIRECTORY ${VELMORA_WINDOWS_DEPS}/imgui/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/imgui COMPONENT sdk
          FILES_MATCHING PATTERN "*.h" PATTERN "backends" EXCLUDE PATTERN "examples" EXCLUDE PATTERN "misc" EXCLUDE
          PATTERN "docs" EXCLUDE)
  install(FILES ${PROJECT_SOURCE_DIR}/host/imgui/velmora_imconfig.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/imgui
          COMPONENT sdk)
endif()
install(TARGETS ${sdk_targets} EXPORT VelmoraSDKTargets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT sdk
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT sdk
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT sdk
        OBJECTS DESTINATION ${CMAKE_INSTALL_LIBDIR}/velmora COMPONENT sdk)

# ---- the host program and the two plug-ins
if(WIN32)
  # Windows finds a program's DLLs beside it: velmora-sim.exe, pluginsdk's DLL
  # and the two plug-ins all in bin/.
  install(TARGETS velmora-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(TARGETS Quellix LIBRARY DESTINATION ${VELMORA_PLUGIN_DIR})
  install(DIRECTORY ${PROJECT_BINARY_DIR}/bin/fonts DESTINATION ${CMAKE_INSTALL_BINDIR} OPTIONAL)
else()
  file(RELATIVE_PATH bin_to_lib /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
  file(RELATIVE_PATH plugins_to_lib /${VELMORA_PLUGIN_DIR} /${CMAKE_INSTALL_LIBDIR})
  file(RELATIVE_PATH bin_to_quellix /${CMAKE_INSTALL_BINDIR} /${VELMORA_PLUGIN_DIR}/Quellix.so)
  set_target_properties(velmora-sim PROPERTIES INSTALL_RPATH "$ORIGIN/${bin_to_lib}")
  set_target_properties(Quellix PROPERTIES INSTALL_RPATH "$ORIGIN/${plugins_to_lib}")
  install(TARGETS velmora-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  if(TARGET velmora-sim-live)
    set_target_properties(velmora-sim-live PROPERTIES INSTALL_RPATH "$ORIGIN/${bin_to_lib}")
    install(TARGETS velmora-sim-live RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
  install(TARGETS Quellix LIBRARY DESTINATION ${VELMORA_PLUGIN_DIR})
  # QuellixTrends.so is built against the package itself: cmake/TrendsBuild.cmake installs it.
  install(CODE "
    set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/Quellix.so\")
    message(STATUS \"Installing: \${link} -> ${bin_to_quellix}\")
    file(REMOVE \"\${link}\")
    file(CREATE_LINK \"${bin_to_quellix}\" \"\${link}\" SYMBOLIC)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${link}\")
  ")
endif()

# ---- the CMake package
set(package_build_dir ${PROJECT_BINARY_DIR}/VelmoraSDK)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/VelmoraSDKConfig.cmake.in
                              ${package_build_dir}/VelmoraSDKConfig.cmake
                              INSTALL_DESTINATION ${VELMORA_PACKAGE_DIR}
                              PATH_VARS CMAKE_INSTALL_BINDIR VELMORA_PLUGIN_DIR)
write_basic_package_version_file(${package_build_dir}/VelmoraSDKConfigVersion.cmake
                                 VERSION ${VELMORA_HOST_API_VERSION}.0
                                 COMPATIBILITY SameMajorVersion)
install(EXPORT VelmoraSDKTargets NAMESPACE Velmora:: DESTINATION ${VELMORA_PACKAGE_DIR} COMPONENT sdk)
install(FILES ${package_build_dir}/VelmoraSDKConfig.cmake
              ${package_build_dir}/VelmoraSDKConfigVersion.cmake
              ${PROJECT_SOURCE_DIR}/cmake/VelmoraPlugin.cmake
              ${PROJECT_SOURCE_DIR}/cmake/velmora_plugin.map
              ${PROJECT_SOURCE_DIR}/cmake/velmora_version.rc.in
              ${PROJECT_SOURCE_DIR}/cmake/PathMaps.cmake
              ${PROJECT_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake
        DESTINATION ${VELMORA_PACKAGE_DIR} COMPONENT sdk)
