# Cross toolchain: Windows x64 through clang with the MinGW-w64 headers, GCC's libstdc++ and lld.
# A second compiler over the same sources catches what GCC lets through.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZUNO_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${ZUNO_MINGW_TRIPLE})
set(CMAKE_CXX_COMPILER_TARGET ${ZUNO_MINGW_TRIPLE})
set(CMAKE_RC_COMPILER ${ZUNO_MINGW_TRIPLE}-windres)
set(CMAKE_SYSROOT /usr/${ZUNO_MINGW_TRIPLE})

set(CMAKE_FIND_ROOT_PATH /usr/${ZUNO_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Debian names GCC's folder "12-posix", which clang does not recognise as a GCC version, so the
# C++ library headers and the GCC runtime are named here. The posix variant matches the GCC build.
file(GLOB ZUNO_MINGW_GCC_DIRS LIST_DIRECTORIES true "/usr/lib/gcc/${ZUNO_MINGW_TRIPLE}/*-posix")
list(SORT ZUNO_MINGW_GCC_DIRS COMPARE NATURAL ORDER DESCENDING)
list(GET ZUNO_MINGW_GCC_DIRS 0 ZUNO_MINGW_GCC_DIR)
if(NOT EXISTS "${ZUNO_MINGW_GCC_DIR}/include/c++")
  message(FATAL_ERROR "No MinGW-w64 GCC (posix) found under /usr/lib/gcc/${ZUNO_MINGW_TRIPLE}: run scripts/setup")
endif()
set(ZUNO_MINGW_CXX_INCLUDE "${ZUNO_MINGW_GCC_DIR}/include/c++")
set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES "${ZUNO_MINGW_CXX_INCLUDE}"
    "${ZUNO_MINGW_CXX_INCLUDE}/${ZUNO_MINGW_TRIPLE}" "${ZUNO_MINGW_CXX_INCLUDE}/backward")

# Static runtimes as in the GCC build; libstdc++ of the posix variant needs winpthreads, which
# GCC adds by itself. lld resolves archives in any order, so the library can come first.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -fuse-ld=lld -L${ZUNO_MINGW_GCC_DIR} -lpthread")
