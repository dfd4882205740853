# Cross-builds for 64-bit Windows with Debian's MinGW-w64 (posix thread model, for std::thread).
# The libraries Debian has no MinGW build of come from scripts/windows-deps, whose prefix is
# DUSKHOLLOW_WINDOWS_DEPS (default: build/windows-deps/prefix beside this file's project).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(DUSKHOLLOW_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${DUSKHOLLOW_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${DUSKHOLLOW_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${DUSKHOLLOW_MINGW}-windres)
set(CMAKE_AR ${DUSKHOLLOW_MINGW}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${DUSKHOLLOW_MINGW}-gcc-ranlib-posix CACHE FILEPATH "")

if(NOT DUSKHOLLOW_WINDOWS_DEPS)
  get_filename_component(DUSKHOLLOW_WINDOWS_DEPS ${CMAKE_CURRENT_LIST_DIR}/../build/windows-deps/prefix ABSOLUTE)
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES DUSKHOLLOW_WINDOWS_DEPS)

# Headers and libraries only from the MinGW tree and the dependency prefix, never /usr/include.
set(CMAKE_FIND_ROOT_PATH /usr/${DUSKHOLLOW_MINGW} ${DUSKHOLLOW_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Self-contained executables: no libstdc++ or winpthread DLLs to carry beside them. GCC 12's
# C++23 inline std::type_info::operator== meets libstdc++'s own definition in a static link.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--allow-multiple-definition")

# LLVM's linker where it is installed: GNU ld takes half a minute for each static test program
# (its time grows with the number of sections), lld about a second. This GCC ignores
# -fuse-ld=lld, so a spec file names the linker instead of collect2; no link-time optimisation
# here, so no linker plugin either.
find_program(DUSKHOLLOW_MINGW_LLD ld.lld)
if(DUSKHOLLOW_MINGW_LLD)
  string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -specs=${CMAKE_CURRENT_LIST_DIR}/mingw-lld.specs -fno-use-linker-plugin")
endif()
