# libdeflate, the PNG writer's compressor, as a static library. On Linux scripts/setup builds it
# from Debian's source into ZUNO_DEPS_DIR (mingw/ for the Windows build, native/ for the Linux
# one); on Windows the windows preset has vcpkg build it from vcpkg.json (manifest mode, the
# static triplet) and it is found the same way, by find_package.

# The same default as scripts/setup, and the same variable that moves it.
if(DEFINED ENV{ZUNO_DEPS} AND NOT "$ENV{ZUNO_DEPS}" STREQUAL "")
  set(_zuno_deps_default "$ENV{ZUNO_DEPS}")
else()
  set(_zuno_deps_default "/var/lib/zuno/deps")
endif()
set(ZUNO_DEPS_DIR "${_zuno_deps_default}" CACHE PATH "Where scripts/setup builds libdeflate")
unset(_zuno_deps_default)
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
                      "into ${ZUNO_DEPS_DIR}; on Windows configure with the windows preset from a "
                      "Developer Command Prompt, whose vcpkg (VCPKG_ROOT) builds it from "
                      "vcpkg.json, or pass a static libdeflate's folder in CMAKE_PREFIX_PATH with "
                      "the windows-own-libdeflate preset (see the README)")
endif()
unset(_zuno_deflate_hint)
