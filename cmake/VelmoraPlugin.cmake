# velmora_add_plugin(NAME SOURCES src...)
#
# Builds the Velmora plug-in library NAME.so (no "lib" prefix), loadable by a
# host with dlopen. The library:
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
#     link, not the load.
# NAME is an ordinary CMake target: add include directories, libraries and
# output directories to it as to any other.
#
# This file is shared by the SDK's own build and the installed VelmoraSDK
# package; both define Velmora::sdk before a plug-in is added.

# Dear ImGui for settings pages: Debian's libimgui-dev, through pkg-config. The
# package's config looks it up first, with a clear message when it is missing.
if(NOT TARGET PkgConfig::VELMORA_IMGUI)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(VELMORA_IMGUI REQUIRED IMPORTED_TARGET imgui)
endif()

function(velmora_add_plugin name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "SOURCES")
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
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    SUFFIX ".so"
    # The sources may be object files only, which tell CMake no language.
    LINKER_LANGUAGE CXX
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    POSITION_INDEPENDENT_CODE ON)
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS "${map}")
  target_link_libraries(${name} PRIVATE Velmora::sdk PkgConfig::VELMORA_IMGUI)
  target_link_options(${name} PRIVATE
    "LINKER:--version-script=${map}"
    "LINKER:--exclude-libs,ALL"
    "LINKER:--no-undefined")
endfunction()
