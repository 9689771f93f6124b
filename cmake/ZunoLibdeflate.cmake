# libdeflate, the PNG writer's compressor, as a static library. On Linux scripts/setup builds it
# from Debian's source into ZUNO_DEPS_DIR (mingw/ for the Windows build, native/ for the Linux
# one); on Windows vcpkg's libdeflate (a static triplet) is found the same way, by find_package.

set(ZUNO_DEPS_DIR "/var/lib/zuno/deps" CACHE PATH "Where scripts/setup builds libdeflate")
set(_zuno_deflate_hint "")
if(NOT MSVC)
  if(WIN32)
    set(_zuno_deflate_hint "${ZUNO_DEPS_DIR}/mingw")
  else()
    set(_zuno_deflate_hint "${ZUNO_DEPS_DIR}/native")
  endif()
endif()

if(_zuno_deflate_hint AND EXISTS "${_zuno_deflate_hint}")
  # The cross toolchains search their sysroot only; this folder is outside it.
  find_package(libdeflate CONFIG PATHS "${_zuno_deflate_hint}" NO_DEFAULT_PATH
               NO_CMAKE_FIND_ROOT_PATH)
endif()
if(NOT libdeflate_FOUND)
  find_package(libdeflate CONFIG)
endif()
if(NOT TARGET libdeflate::libdeflate_static)
  message(FATAL_ERROR "libdeflate (static) not found: on Linux run scripts/setup, which builds it "
                      "into ${ZUNO_DEPS_DIR}; on Windows install vcpkg's libdeflate with a static "
                      "triplet and configure with its toolchain file (see the README)")
endif()
unset(_zuno_deflate_hint)
