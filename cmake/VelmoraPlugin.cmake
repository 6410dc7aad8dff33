# velmora_add_plugin(NAME [VERSION x.y.z.w] SOURCES src...)
# velmora_add_scenario_tests(TARGET FOLDER [PLUGINS other...])
# velmora_add_plugin_check(TARGET [SECONDS S] [PLUGINS plugin...])   (at the end of this file)
#
# Builds the Velmora plug-in library NAME.so (no "lib" prefix), loadable by a
# host with dlopen; on Windows NAME.dll, with a version resource made of NAME
# and VERSION (the project's version when not given). The library:
#   - compiles with hidden visibility, so that only what the boundary names is
#     exported;
#   - links Velmora::sdk (the SDK headers, pluginsdk, and the SDK's plug-in base
#     classes compiled into the plug-in) and its own Dear ImGui for a settings
#     page, with the stb code Dear ImGui draws fonts with (Debian's static
#     libstb.a: a player's machine needs no libstb);
#   - exports exactly the plug-in boundary: the record `exports`, the entry
#     points `getPlugin` and `deleteMe`, and the members of
#     Velmora::Plugin::VelmoraPlugin. On Linux velmora_plugin.map trims the
#     library to them; on Windows they are the names marked
#     __declspec(dllexport) (velmora/export.h) and nothing is exported by the
#     linker's own guess (--exclude-all-symbols), so the DLL is the same with
#     every CMake generator;
#   - keeps the code of every static library it links to itself
#     (--exclude-libs,ALL), so that two plug-ins never share, say, a Dear ImGui;
#   - leaves nothing unresolved (--no-undefined): a missing symbol fails the
#     link, not the load;
#   - carries no run path (the host has pluginsdk loaded before any plug-in)
#     and, in the builds that ship, no path of the folders it was built in
#     (velmora_path_maps); a Debug build keeps its paths for the debugger;
#   - gets RelWithDebInfo's flags when the project chose no build type;
#   - gives its sources the version as VELMORA_PLUGIN_VERSION (a string), which
#     VELMORA_PLUGIN(Class, "Display Name") puts in the record: the record and
#     the DLL's version resource say the same.
# NAME is an ordinary CMake target: add include directories, libraries and
# output directories to it as to any other.
#
# velmora_add_scenario_tests(TARGET FOLDER [PLUGINS other...]) registers one
# CTest test for each *.scenario under FOLDER (relative to the current source
# folder; a NAME.files folder beside a scenario holds its files, not
# scenarios). The test, named TARGET/NAME (NAME the scenario's path under
# FOLDER without .scenario), runs
#   velmora-sim test SCENARIO --plugin <each other> --plugin <TARGET's file> -j 1
# and passes when every `expect` of the scenario holds. Each other plug-in is
# a target (Velmora::Quellix, or one of the project's) or a path to a library
# (relative to the current source folder); they are loaded first, in the order
# given. A FOLDER without scenarios yet is a warning, not an error. It also
# enables testing in the current folder; a project that calls it from a
# subfolder calls enable_testing() at its top too.
#
# This file is shared by the SDK's own build and the installed VelmoraSDK
# package; both define Velmora::sdk before a plug-in is added,
# Velmora::velmora-sim where velmora-sim is built or installed, and
# Velmora::Quellix, the Quellix plug-in built or installed with it.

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
  # Dear ImGui's font code is Debian's stb, a shared library unless asked:
  # its archive goes into the plug-in instead, as Dear ImGui's does.
  find_library(VELMORA_STB_ARCHIVE NAMES libstb.a)
  get_target_property(imgui_libraries PkgConfig::VELMORA_IMGUI INTERFACE_LINK_LIBRARIES)
  if(VELMORA_STB_ARCHIVE AND imgui_libraries MATCHES "libstb[.]so")
    list(TRANSFORM imgui_libraries REPLACE "^.*/libstb[.]so$" "${VELMORA_STB_ARCHIVE}")
    set_target_properties(PkgConfig::VELMORA_IMGUI PROPERTIES INTERFACE_LINK_LIBRARIES "${imgui_libraries}")
  endif()
  unset(imgui_libraries)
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
  # The version, once: the record's (VELMORA_PLUGIN without one) and the DLL's resource.
  set(version "${ARG_VERSION}")
  if(NOT version)
    set(version "${PROJECT_VERSION}")
  endif()
  if(version)
    target_compile_definitions(${name} PRIVATE "VELMORA_PLUGIN_VERSION=\"${version}\"")
  endif()
  if(WIN32)
    set(suffix ".dll")
    # The DLL's version resource: its name and version, in the strings and the fixed numbers.
    set(VELMORA_RC_NAME ${name})
    set(VELMORA_RC_VERSION "${version}")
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
    # Nothing of the author's machine: the host has loaded pluginsdk already.
    SKIP_BUILD_RPATH ON)
  get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  if(NOT multi_config AND NOT CMAKE_BUILD_TYPE)
    # No build type gives neither -O nor -g: a plug-in then builds as RelWithDebInfo.
    separate_arguments(release_flags UNIX_COMMAND "${CMAKE_CXX_FLAGS_RELWITHDEBINFO}")
    velmora_path_maps(path_maps ALWAYS)
  else()
    set(release_flags)
    velmora_path_maps(path_maps)
  endif()
  # The C++ compiler's options, not the resource compiler's.
  foreach(option IN LISTS release_flags path_maps)
    target_compile_options(${name} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${option}>")
  endforeach()
  target_link_libraries(${name} PRIVATE Velmora::sdk ${VELMORA_IMGUI_TARGET})
  if(WIN32)
    # Exactly the names velmora/export.h marks, whatever the generator: CMake's
    # Makefiles archive the objects first, and the linker's guess (auto-export)
    # then finds nothing under --exclude-libs,ALL, where Ninja's finds everything.
    target_link_options(${name} PRIVATE "LINKER:--exclude-all-symbols")
  else()
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS "${map}")
    target_link_options(${name} PRIVATE "LINKER:--version-script=${map}")
  endif()
  target_link_options(${name} PRIVATE "LINKER:--exclude-libs,ALL" "LINKER:--no-undefined")
endfunction()

# What velmora_add_scenario_tests and velmora_add_plugin_check both need
# before they add a test: TARGET a plug-in target of this project, a
# velmora-sim to run, and in OUT the command line's `--plugin FILE` for each of
# the other plug-ins (targets, or paths from this folder), loaded first. `call`
# names the caller in its messages.
function(_velmora_plugin_arguments out call target)
  if(NOT TARGET ${target})
    message(FATAL_ERROR "${call}: ${target} is not a target; add the plug-in first")
  endif()
  if(NOT TARGET Velmora::velmora-sim)
    message(FATAL_ERROR "${call}: this VelmoraSDK has no velmora-sim "
                        "(it was installed as the sdk component alone); install the whole build")
  endif()
  set(arguments)
  foreach(other IN LISTS ARGN)
    if(TARGET ${other})
      list(APPEND arguments --plugin "$<TARGET_FILE:${other}>")
    elseif(other MATCHES "::")
      message(FATAL_ERROR "${call}: PLUGINS ${other} is no target here"
                          " (Velmora::Quellix comes with a VelmoraSDK installed whole, not as the sdk component alone)")
    else()
      get_filename_component(other "${other}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
      list(APPEND arguments --plugin "${other}")
    endif()
  endforeach()
  set(${out} "${arguments}" PARENT_SCOPE)
endfunction()

# A macro, so that enable_testing() is the caller's folder's and not the
# function's own scope's (where it would be forgotten).
macro(velmora_add_scenario_tests)
  enable_testing()
  _velmora_add_scenario_tests(${ARGV})
endmacro()

function(_velmora_add_scenario_tests target folder)
  cmake_parse_arguments(PARSE_ARGV 2 ARG "" "" "PLUGINS")
  set(call "velmora_add_scenario_tests(${target} ${folder})")
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "${call}: unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  _velmora_plugin_arguments(others "${call}" ${target} ${ARG_PLUGINS})
  get_filename_component(folder "${folder}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  file(GLOB_RECURSE scenarios LIST_DIRECTORIES false CONFIGURE_DEPENDS "${folder}/*.scenario")
  # A scenario's own files (NAME.files/) are not scenarios.
  list(FILTER scenarios EXCLUDE REGEX "\\.files/")
  if(NOT scenarios)
    # A project starts with none; the glob runs again at every build, so the first one is found then.
    message(WARNING "${call}: no *.scenario in ${folder} yet: no tests for ${target}")
    return()
  endif()
  foreach(scenario IN LISTS scenarios)
    file(RELATIVE_PATH name "${folder}" "${scenario}")
    string(REGEX REPLACE "\\.scenario$" "" name "${name}")
    add_test(NAME "${target}/${name}"
             COMMAND Velmora::velmora-sim test "${scenario}" ${others} --plugin "$<TARGET_FILE:${target}>" -j 1)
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
  set(call "velmora_add_plugin_check(${target})")
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "${call}: unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  _velmora_plugin_arguments(plugins "${call}" ${target} ${ARG_PLUGINS})
  if(NOT ARG_SECONDS)
    set(ARG_SECONDS 60)
  endif()
  if(NOT ARG_SECONDS MATCHES "^[0-9]+$" OR ARG_SECONDS EQUAL 0)
    message(FATAL_ERROR "${call}: SECONDS needs a whole number of seconds, not ${ARG_SECONDS}")
  endif()
  add_test(NAME "${target}/check"
           COMMAND Velmora::velmora-sim check ${plugins} --plugin "$<TARGET_FILE:${target}>" --seconds ${ARG_SECONDS}
                   --out "${CMAKE_CURRENT_BINARY_DIR}/${target}-check-failures")
  # Shrinking a fault goes on past the seconds: time enough for it.
  math(EXPR limit "${ARG_SECONDS} * 2 + 600")
  set_tests_properties("${target}/check" PROPERTIES TIMEOUT ${limit})
endfunction()
