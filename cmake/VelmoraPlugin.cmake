# velmora_add_plugin(NAME [VERSION x.y.z.w] SOURCES src...)
# velmora_add_scenario_tests(TARGET FOLDER)
# velmora_add_plugin_check(TARGET [SECONDS S] [PLUGINS plugin...])   (at the end of this file)
#
# Builds the Velmora plug-in library NAME.so (no "lib" prefix), loadable by a
# host with dlopen; on Windows NAME.dll, with a version resource made of NAME
# and VERSION (the project's version when not given). The library:
#   - compiles with hidden visibility, so that only what the boundary names is
#     exported;
#   - links Velmora::sdk (the SDK headers, pluginsdk, and the SDK's plug-in base
#     classes compiled into the plug-in) and its own Dear ImGui for a settings
#     page;
#   - exports exactly the plug-in boundary through velmora_plugin.map: the record
#     `exports`, the entry points `getPlugin` and `deleteMe`, and the members of
#     Velmora::Plugin::VelmoraPlugin;
#   - keeps the code of every static library it links to itself
#     (--exclude-libs,ALL), so that two plug-ins never share, say, a Dear ImGui;
#   - leaves nothing unresolved (--no-undefined): a missing symbol fails the
#     link, not the load;
#   - holds no path of the folders it was built in (velmora_path_maps).
# NAME is an ordinary CMake target: add include directories, libraries and
# output directories to it as to any other.
#
# velmora_add_scenario_tests(TARGET FOLDER) registers one CTest test for each
# *.scenario under FOLDER (relative to the current source folder; a NAME.files
# folder beside a scenario holds its files, not scenarios). The test, named
# TARGET/NAME (NAME the scenario's path under FOLDER without .scenario), runs
#   velmora-sim test SCENARIO --plugin <the file TARGET builds> -j 1
# and passes when every `expect` of the scenario holds. It also enables
# testing in the current folder; a project that calls it from a subfolder
# calls enable_testing() at its top too.
#
# This file is shared by the SDK's own build and the installed VelmoraSDK
# package; both define Velmora::sdk before a plug-in is added, and
# Velmora::velmora-sim where velmora-sim is built or installed.

# Dear ImGui for settings pages: on Linux Debian's libimgui-dev, through
# pkg-config (the package's config looks it up first, with a clear message when
# it is missing); on Windows the SDK's own build of it, Velmora::imgui.
if(WIN32)
  set(VELMORA_IMGUI_TARGET Velmora::imgui)
else()
  if(NOT TARGET PkgConfig::VELMORA_IMGUI)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(VELMORA_IMGUI REQUIRED IMPORTED_TARGET imgui)
  endif()
  set(VELMORA_IMGUI_TARGET PkgConfig::VELMORA_IMGUI)
endif()

include("${CMAKE_CURRENT_LIST_DIR}/PathMaps.cmake")

function(velmora_add_plugin name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "VERSION" "SOURCES")
  if(NOT ARG_SOURCES)
    message(FATAL_ERROR "velmora_add_plugin(${name}): no SOURCES given")
  endif()
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "velmora_add_plugin(${name}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT TARGET Velmora::sdk)
    message(FATAL_ERROR "velmora_add_plugin(${name}): Velmora::sdk is not defined here; call find_package(VelmoraSDK) first")
  endif()

  set(map "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/velmora_plugin.map")
  add_library(${name} MODULE ${ARG_SOURCES})
  if(WIN32)
    set(suffix ".dll")
    # The DLL's version resource: its name and version, in the strings and the fixed numbers.
    set(VELMORA_RC_NAME ${name})
    set(VELMORA_RC_VERSION "${ARG_VERSION}")
    if(NOT VELMORA_RC_VERSION)
      set(VELMORA_RC_VERSION "${PROJECT_VERSION}")
    endif()
    if(NOT VELMORA_RC_VERSION)
      set(VELMORA_RC_VERSION "0.0.0.0")
    endif()
    string(REGEX MATCHALL "[0-9]+" parts "${VELMORA_RC_VERSION}.0.0.0.0")
    list(SUBLIST parts 0 4 parts)
    string(JOIN "," VELMORA_RC_VERSION_COMMAS ${parts})
    configure_file("${CMAKE_CURRENT_FUNCTION_LIST_DIR}/velmora_version.rc.in" "${CMAKE_CURRENT_BINARY_DIR}/${name}_version.rc" @ONLY)
    target_sources(${name} PRIVATE "${CMAKE_CURRENT_BINARY_DIR}/${name}_version.rc")
  else()
    set(suffix ".so")
  endif()
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    SUFFIX "${suffix}"
    # The sources may be object files only, which tell CMake no language.
    LINKER_LANGUAGE CXX
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    POSITION_INDEPENDENT_CODE ON
    BUILD_RPATH_USE_ORIGIN ON)
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS "${map}")
  velmora_path_maps(path_maps)
  target_compile_options(${name} PRIVATE ${path_maps})
  target_link_libraries(${name} PRIVATE Velmora::sdk ${VELMORA_IMGUI_TARGET})
  target_link_options(${name} PRIVATE
    "LINKER:--version-script=${map}"
    "LINKER:--exclude-libs,ALL"
    "LINKER:--no-undefined")
endfunction()

# A macro, so that enable_testing() is the caller's folder's and not the
# function's own scope's (where it would be forgotten).
macro(velmora_add_scenario_tests)
  enable_testing()
  _velmora_add_scenario_tests(${ARGV})
endmacro()

function(_velmora_add_scenario_tests target folder)
  if(ARGN)
    message(FATAL_ERROR "velmora_add_scenario_tests(${target} ${folder}): unknown arguments ${ARGN}")
  endif()
  if(NOT TARGET ${target})
    message(FATAL_ERROR "velmora_add_scenario_tests(${target} ${folder}): ${target} is not a target; add the plug-in first")
  endif()
  if(NOT TARGET Velmora::velmora-sim)
    message(FATAL_ERROR "velmora_add_scenario_tests(${target} ${folder}): this VelmoraSDK has no velmora-sim "
                        "(it was installed as the sdk component alone); install the whole build")
  endif()
  get_filename_component(folder "${folder}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  file(GLOB_RECURSE scenarios LIST_DIRECTORIES false CONFIGURE_DEPENDS "${folder}/*.scenario")
  # A scenario's own files (NAME.files/) are not scenarios.
  list(FILTER scenarios EXCLUDE REGEX "\\.files/")
  if(NOT scenarios)
    message(FATAL_ERROR "velmora_add_scenario_tests(${target} ${folder}): no *.scenario in ${folder}")
  endif()
  foreach(scenario IN LISTS scenarios)
    file(RELATIVE_PATH name "${folder}" "${scenario}")
    string(REGEX REPLACE "\\.scenario$" "" name "${name}")
    add_test(NAME "${target}/${name}"
             COMMAND Velmora::velmora-sim test "${scenario}" --plugin "$<TARGET_FILE:${target}>" -j 1)
  endforeach()
endfunction()

# velmora_add_plugin_check(TARGET [SECONDS S] [PLUGINS plugin...])
#
# Registers one CTest test, TARGET/check, that runs
#   velmora-sim check [--plugin PLUGIN]... --plugin <the file TARGET builds> --seconds S
# (S default 60): random sequences of everything a scenario can do, each in a
# child process and fresh folders, and fails when one shows a fault (a crash,
# an exception, a hang, a write outside the working folder, a page that left
# Dear ImGui's stacks open, a slow call, memory that grows with every reload).
# Each fault is written, shrunk, as a scenario under TARGET-check-failures/ in
# the current binary folder. PLUGINS (targets or paths) are loaded before
# TARGET, in that order. Enables testing in the current folder, as
# velmora_add_scenario_tests does.
macro(velmora_add_plugin_check)
  enable_testing()
  _velmora_add_plugin_check(${ARGV})
endmacro()

function(_velmora_add_plugin_check target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "SECONDS" "PLUGINS")
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "velmora_add_plugin_check(${target}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT TARGET ${target})
    message(FATAL_ERROR "velmora_add_plugin_check(${target}): ${target} is not a target; add the plug-in first")
  endif()
  if(NOT TARGET Velmora::velmora-sim)
    message(FATAL_ERROR "velmora_add_plugin_check(${target}): this VelmoraSDK has no velmora-sim "
                        "(it was installed as the sdk component alone); install the whole build")
  endif()
  if(NOT ARG_SECONDS)
    set(ARG_SECONDS 60)
  endif()
  if(NOT ARG_SECONDS MATCHES "^[0-9]+$" OR ARG_SECONDS EQUAL 0)
    message(FATAL_ERROR "velmora_add_plugin_check(${target}): SECONDS needs a whole number of seconds, not ${ARG_SECONDS}")
  endif()
  set(plugins)
  foreach(plugin IN LISTS ARG_PLUGINS)
    if(TARGET ${plugin})
      list(APPEND plugins --plugin "$<TARGET_FILE:${plugin}>")
    else()
      get_filename_component(plugin "${plugin}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
      list(APPEND plugins --plugin "${plugin}")
    endif()
  endforeach()
  add_test(NAME "${target}/check"
           COMMAND Velmora::velmora-sim check ${plugins} --plugin "$<TARGET_FILE:${target}>" --seconds ${ARG_SECONDS}
                   --out "${CMAKE_CURRENT_BINARY_DIR}/${target}-check-failures")
  # Shrinking a fault goes on past the seconds: time enough for it.
  math(EXPR limit "${ARG_SECONDS} * 2 + 600")
  set_tests_properties("${target}/check" PROPERTIES TIMEOUT ${limit})
endfunction()
