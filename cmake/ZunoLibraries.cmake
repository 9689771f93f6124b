# The third-party libraries, each as a static library: libdeflate (the PNG writer's compressor)
# and libjpeg-turbo (the JPEG writer's codec). On Linux scripts/setup builds them from Debian's
# source into ZUNO_DEPS_DIR (mingw/ for the Windows build, native/ for the Linux one); on Windows
# the windows preset has vcpkg build them from vcpkg.json (manifest mode, the static triplet), and
# they are found the same way, by find_package.

# The same default as scripts/setup, and the same variable that moves it.
if(DEFINED ENV{ZUNO_DEPS} AND NOT "$ENV{ZUNO_DEPS}" STREQUAL "")
  set(_zuno_deps_default "$ENV{ZUNO_DEPS}")
else()
  set(_zuno_deps_default "/var/lib/zuno/deps")
endif()
set(ZUNO_DEPS_DIR "${_zuno_deps_default}" CACHE PATH "Where scripts/setup builds the libraries")
unset(_zuno_deps_default)

# Finds package's CONFIG file, scripts/setup's build first, and stops with the way to get it when
# target is still missing.
function(zuno_find_static_library package target)
  set(hint "")
  if(NOT MSVC)
    if(WIN32)
      set(hint "${ZUNO_DEPS_DIR}/mingw")
    else()
      set(hint "${ZUNO_DEPS_DIR}/native")
    endif()
  endif()
  if(hint AND EXISTS "${hint}")
    # The cross toolchains search their sysroot only; this folder is outside it.
    find_package(${package} CONFIG QUIET PATHS "${hint}" NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  endif()
  if(NOT ${package}_FOUND)
    find_package(${package} CONFIG)
  endif()
  if(NOT TARGET ${target})
    message(FATAL_ERROR "${package} (static) not found: on Linux run scripts/setup, which builds it "
                        "into ${ZUNO_DEPS_DIR}; on Windows configure with the windows preset from a "
                        "Developer Command Prompt, whose vcpkg (VCPKG_ROOT) builds it from "
                        "vcpkg.json, or pass a static ${package}'s folder in CMAKE_PREFIX_PATH with "
                        "the windows-own-libdeflate preset (see the README)")
  endif()
endfunction()

zuno_find_static_library(libdeflate libdeflate::libdeflate_static)
zuno_find_static_library(libjpeg-turbo libjpeg-turbo::jpeg-static)
