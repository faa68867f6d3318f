# Cross-compiling for 64-bit Windows with Debian's mingw-w64 compilers (the posix thread model, so
# std::thread, std::mutex and std::condition_variable work). Used by `make windows`:
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# ZV_WIN_DEPS names the folder that scripts/install-deps-windows.sh filled with the cross-built
# liblzo2, GoogleTest and the CLI11 headers; it is searched before the compiler's own folder.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ZV_MINGW_TRIPLE x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${ZV_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZV_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ZV_MINGW_TRIPLE}-windres)

# Programs built against an installed copy add its prefix with -DCMAKE_FIND_ROOT_PATH=<prefix>.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${ZV_MINGW_TRIPLE})
if(ZV_WIN_DEPS)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${ZV_WIN_DEPS})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Header-only dependencies (CLI11) copied into the same folder.
if(ZV_WIN_DEPS)
  set(CMAKE_CXX_FLAGS_INIT "-isystem ${ZV_WIN_DEPS}/include")
endif()

# The tests run under wine. Debian's wine64 keeps its loader in wine's library folder, not on PATH.
find_program(ZV_WINE64 NAMES wine64 PATHS /usr/lib/wine /usr/lib/x86_64-linux-gnu/wine NO_DEFAULT_PATH)
if(NOT ZV_WINE64)
  find_program(ZV_WINE64 NAMES wine64 wine)
endif()
if(ZV_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZV_WINE64})
endif()
