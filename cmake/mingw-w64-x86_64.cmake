# Cross build for 64-bit Windows with Debian's mingw-w64 (posix thread model,
# which std::thread needs). Libraries cross-built by tools/windows_build.sh live
# under KOVRANE_MINGW_PREFIX and are searched there only.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KOVRANE_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER   ${KOVRANE_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KOVRANE_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER  ${KOVRANE_MINGW_TRIPLET}-windres)
set(CMAKE_AR     /usr/bin/${KOVRANE_MINGW_TRIPLET}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB /usr/bin/${KOVRANE_MINGW_TRIPLET}-ranlib CACHE FILEPATH "")
set(CMAKE_STRIP /usr/bin/${KOVRANE_MINGW_TRIPLET}-strip CACHE FILEPATH "")

if(NOT DEFINED KOVRANE_MINGW_PREFIX AND DEFINED ENV{KOVRANE_MINGW_PREFIX})
  set(KOVRANE_MINGW_PREFIX $ENV{KOVRANE_MINGW_PREFIX})
endif()
# Keep the prefix for try_compile projects, which see only listed variables.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KOVRANE_MINGW_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${KOVRANE_MINGW_TRIPLET})
if(KOVRANE_MINGW_PREFIX)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${KOVRANE_MINGW_PREFIX})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# M_PI and its kin, which the strict C++ mode of mingw's <cmath> hides otherwise.
set(CMAKE_CXX_FLAGS_INIT "-D_USE_MATH_DEFINES")

# Run cross-built test programs under wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
