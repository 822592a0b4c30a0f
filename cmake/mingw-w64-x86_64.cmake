# Cross build of the 64-bit Windows console executable with Debian's
# mingw-w64 (posix-threads variant, for std::thread and std::mutex).
#
# The libraries that Debian packages only for Linux (GoogleTest, utf8proc)
# and the header-only ones (nlohmann-json) are found in VT_WINDOWS_DEPS, a
# prefix that scripts/windows.sh fills; zlib comes from the mingw sysroot.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VT_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VT_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VT_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VT_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${VT_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${VT_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

if(NOT VT_WINDOWS_DEPS)
  set(VT_WINDOWS_DEPS "${CMAKE_CURRENT_LIST_DIR}/../build/windows-deps/prefix")
endif()
get_filename_component(VT_WINDOWS_DEPS "${VT_WINDOWS_DEPS}" ABSOLUTE)
set(VT_WINDOWS_DEPS "${VT_WINDOWS_DEPS}" CACHE PATH "Prefix of the libraries built for Windows")
# CMake reads this file again for every compiler check, in a project of its
# own that sees only the variables listed here; without the prefix there,
# the check's default would replace PKG_CONFIG_LIBDIR below in the
# environment the configure run goes on with.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VT_WINDOWS_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/${VT_MINGW_TRIPLE} ${VT_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config sees only the .pc files made for Windows, never the host's.
set(ENV{PKG_CONFIG_LIBDIR} "${VT_WINDOWS_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# zlib linked in, not as zlib1.dll.
set(ZLIB_USE_STATIC_LIBS ON)

# One self-contained .exe: libstdc++, libgcc and winpthreads linked in, so
# it runs on a bare Windows 10/11 without the compiler's DLLs.
# GCC 12's libstdc++.a defines std::type_info::operator== out of line while
# C++23 code emits the inline one too (a known mingw GCC 12 fault): the two are the
# same function, so the duplicate is allowed.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -Wl,--allow-multiple-definition")

# Windows 10 APIs (virtual-terminal console output among them).
set(CMAKE_CXX_FLAGS_INIT "-D_WIN32_WINNT=0x0A00 -DWINVER=0x0A00")

# Test executables (gtest discovery, ctest) run under wine, with the
# address space laid out the same each time: under layout randomisation
# wine now and then fails to map its shared user data at the fixed address
# Windows programs expect, and the process ends with exit 1 before the
# test starts (a few times in 10,000 starts; scripts/lib.sh's run_wine).
find_program(VT_WINE NAMES wine wine64)
find_program(VT_SETARCH NAMES setarch)
if(VT_WINE AND VT_SETARCH)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VT_SETARCH} -R ${VT_WINE})
elseif(VT_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VT_WINE})
endif()
