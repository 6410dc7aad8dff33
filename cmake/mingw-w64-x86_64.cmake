# Cross-building for Windows x64 with Debian's MinGW-w64 (GCC 12, POSIX
# threads): cmake -DCMAKE_TOOLCHAIN_FILE=this-file ...
# The SDK package installs it beside its config, for plug-in authors.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Packages (VelmoraSDK) are found where CMAKE_PREFIX_PATH says, as given.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
# The C++ runtime and winpthreads are linked into every program and DLL: no
# runtime DLL to ship, and a plug-in's reads of the clock stay in its own
# import table, where the host's virtual clock reaches them. No time stamp in
# the PE header: two builds of the same sources give the same bytes.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--no-insert-timestamp")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -Wl,--no-insert-timestamp")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -Wl,--no-insert-timestamp")
# Windows programs run under Wine when it is installed: ctest in a Windows build
# (a plug-in's scenario tests through velmora-sim.exe, the project's own test
# programs) just works. Keep one wineserver for the run (`wineserver -p` before,
# `wineserver -k` after): each program otherwise starts Wine afresh.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(VELMORA_WINE NAMES wine wine64)
  if(VELMORA_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${VELMORA_WINE}")
  endif()
endif()
