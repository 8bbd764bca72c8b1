# Cross-building Zarvo for 64-bit Windows with Debian's MinGW-w64 (GCC, posix thread model, so
# that std::thread and std::mutex are there), with the C and C++ runtimes linked in statically:
# Zarvo.dll and the programs need no runtime DLL beside them.
#
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DZARVO_HOST_TOOLS=<a Linux build folder>
#
# Tests and tools run under Wine (CMAKE_CROSSCOMPILING_EMULATOR); scripts/windows.sh does all of it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(zarvo_mingw_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${zarvo_mingw_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${zarvo_mingw_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${zarvo_mingw_triple}-windres)

# Libraries and headers of the target only; programs (generators, Wine) of the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${zarvo_mingw_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# -static takes libgcc, libstdc++ and winpthread from their archives in every module.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Test programs and tools built here run under Wine. Debian keeps the 64-bit loader out of PATH.
find_program(ZARVO_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(ZARVO_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZARVO_WINE})
endif()
