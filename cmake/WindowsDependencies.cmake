# What a Windows build takes from Debian beside MinGW-w64, which has no
# packages of them: scripts/build-windows stages them in VELMORA_WINDOWS_DEPS
#   include/fmt/    fmt's headers (libfmt-dev), used header-only
#   include/stb/    stb's headers (libstb-dev)
#   imgui/          Dear ImGui 1.86's sources (Debian's source package "imgui")
# and GoogleTest's sources come from /usr/src/googletest (googletest).
set(VELMORA_WINDOWS_DEPS "" CACHE PATH "The staged Windows dependencies (scripts/build-windows)")
if(NOT IS_DIRECTORY "${VELMORA_WINDOWS_DEPS}/imgui")
  message(FATAL_ERROR "VELMORA_WINDOWS_DEPS (${VELMORA_WINDOWS_DEPS}) holds no imgui/: build with scripts/build-windows")
endif()

add_library(velmora_fmt INTERFACE)
target_include_directories(velmora_fmt SYSTEM INTERFACE ${VELMORA_WINDOWS_DEPS}/include)
target_compile_definitions(velmora_fmt INTERFACE FMT_HEADER_ONLY)
add_library(fmt::fmt ALIAS velmora_fmt)

# Dear ImGui as every copy in a Windows process is built (host/imgui/velmora_imconfig.h),
# drawing fonts with Debian's stb as the Linux build does.
set(imgui_dir ${VELMORA_WINDOWS_DEPS}/imgui)
add_library(velmora_imgui STATIC
  ${imgui_dir}/imgui.cpp ${imgui_dir}/imgui_draw.cpp ${imgui_dir}/imgui_tables.cpp ${imgui_dir}/imgui_widgets.cpp
  ${PROJECT_SOURCE_DIR}/host/imgui/velmora_imfile.cpp ${PROJECT_SOURCE_DIR}/host/imgui/stb_implementation.cpp)
set_source_files_properties(${imgui_dir}/imgui.cpp ${imgui_dir}/imgui_draw.cpp ${imgui_dir}/imgui_tables.cpp
                            ${imgui_dir}/imgui_widgets.cpp ${PROJECT_SOURCE_DIR}/host/imgui/stb_implementation.cpp
                            PROPERTIES COMPILE_OPTIONS "-w")
target_include_directories(velmora_imgui SYSTEM PUBLIC
  $<BUILD_INTERFACE:${imgui_dir}> $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/host/imgui>
  $<BUILD_INTERFACE:${VELMORA_WINDOWS_DEPS}/include>
  $<INSTALL_INTERFACE:include/imgui>)
target_compile_definitions(velmora_imgui PUBLIC IMGUI_USER_CONFIG="velmora_imconfig.h"
  PRIVATE IMGUI_DISABLE_STB_RECT_PACK_IMPLEMENTATION IMGUI_STB_RECT_PACK_FILENAME=<stb/stb_rect_pack.h>
          IMGUI_DISABLE_STB_TRUETYPE_IMPLEMENTATION IMGUI_STB_TRUETYPE_FILENAME=<stb/stb_truetype.h>)
set_target_properties(velmora_imgui PROPERTIES EXPORT_NAME imgui)
add_library(Velmora::imgui ALIAS velmora_imgui)
# The names the rest of the build knows Dear ImGui by.
add_library(PkgConfig::IMGUI ALIAS velmora_imgui)
add_library(PkgConfig::VELMORA_IMGUI ALIAS velmora_imgui)

# GoogleTest from its sources; it names its targets GTest::gtest and GTest::gtest_main itself.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
target_compile_options(gtest PRIVATE -w)
target_compile_options(gtest_main PRIVATE -w)
