# Shared part of the mingw-w64 toolchain files: cross-builds the console programs for Windows and runs
# their tests under wine. Included by mingw-w64-i686.cmake and mingw-w64-x86_64.cmake, which set
# HARPWELL_MINGW_TRIPLE and CMAKE_SYSTEM_PROCESSOR first.

set(CMAKE_SYSTEM_NAME Windows)

# The -posix compilers: the win32 thread model has no std::thread or std::mutex, which googletest and
# the compressor's trials need.
set(CMAKE_C_COMPILER ${HARPWELL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${HARPWELL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${HARPWELL_MINGW_TRIPLE}-windres)

# liblzo2 and googletest, cross-built by scripts/setup-windows.sh; zlib comes with the toolchain's own
# folder (Debian's libz-mingw-w64-dev).
if(NOT HARPWELL_WINDOWS_DEPS)
    if(DEFINED ENV{HARPWELL_WINDOWS_DEPS})
        set(HARPWELL_WINDOWS_DEPS "$ENV{HARPWELL_WINDOWS_DEPS}/${HARPWELL_MINGW_TRIPLE}")
    else()
        set(HARPWELL_WINDOWS_DEPS "/opt/harpwell-windows/${HARPWELL_MINGW_TRIPLE}")
    endif()
endif()
set(HARPWELL_WINDOWS_DEPS "${HARPWELL_WINDOWS_DEPS}" CACHE PATH "Prefix of the cross-built liblzo2 and googletest")

set(CMAKE_FIND_ROOT_PATH /usr/${HARPWELL_MINGW_TRIPLE} ${HARPWELL_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config sees the cross-built packages alone, never the host's.
set(ENV{PKG_CONFIG_LIBDIR} "${HARPWELL_WINDOWS_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# Each program needs only the system's own DLLs: the C and C++ runtime support, winpthreads and zlib
# are linked in.
set(ZLIB_USE_STATIC_LIBS ON)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# The tests run the .exe files under wine, CTest's discovery of the googletest cases included.
find_program(HARPWELL_WINE wine)
if(HARPWELL_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${HARPWELL_WINE})
endif()
