# libjpeg-turbo, the JPEG writer's codec, as a static library: from scripts/setup's build in
# ZUNO_DEPS_DIR on Linux (set by ZunoLibdeflate.cmake), from vcpkg's libjpeg-turbo (a static
# triplet) on Windows; both install the package file libjpeg-turbo::jpeg-static comes from.
set(_zuno_jpeg_hint "")
if(NOT MSVC)
  if(WIN32)
    set(_zuno_jpeg_hint "${ZUNO_DEPS_DIR}/mingw")
  else()
    set(_zuno_jpeg_hint "${ZUNO_DEPS_DIR}/native")
  endif()
endif()

if(_zuno_jpeg_hint AND EXISTS "${_zuno_jpeg_hint}/lib/cmake/libjpeg-turbo")
  # The cross toolchains search their sysroot only; this folder is outside it.
  find_package(libjpeg-turbo CONFIG PATHS "${_zuno_jpeg_hint}" NO_DEFAULT_PATH
               NO_CMAKE_FIND_ROOT_PATH)
endif()
if(NOT libjpeg-turbo_FOUND)
  find_package(libjpeg-turbo CONFIG)
endif()
if(NOT TARGET libjpeg-turbo::jpeg-static)
  message(FATAL_ERROR "libjpeg-turbo (static) not found: on Linux run scripts/setup, which builds "
                      "it into ${ZUNO_DEPS_DIR}; on Windows install vcpkg's libjpeg-turbo with a "
                      "static triplet and configure with its toolchain file (see the README)")
endif()
unset(_zuno_jpeg_hint)
