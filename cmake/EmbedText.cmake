# Writes a C++ source that holds a text file's bytes as a zero-terminated char array.
#   cmake [-DPREFIX=file] -DINPUT=file -DOUTPUT=file.cpp -DHEADER=include/path.h -DSYMBOL=Name
#         -P EmbedText.cmake
# With PREFIX, that file's bytes come first: texts that share a part keep it in one file.
# Defines `const char Name[]` (the bytes plus a terminating zero) and `const std::size_t NameSize`
# (the byte count without the zero). The bytes are written as numbers so that any text survives.

foreach(var INPUT OUTPUT HEADER SYMBOL)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "EmbedText: ${var} is not set")
  endif()
endforeach()

set(hex "")
set(from "${INPUT}")
if(DEFINED PREFIX)
  file(READ "${PREFIX}" hex HEX)
  set(from "${PREFIX} and ${INPUT}")
endif()
file(READ "${INPUT}" body HEX)
string(APPEND hex "${body}")
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")

# Sixteen bytes per line keeps the generated file readable.
set(bytes "")
set(offset 0)
while(offset LESS hex_length)
  string(SUBSTRING "${hex}" ${offset} 32 line)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1', " line "${line}")
  string(APPEND bytes "${line}\n    ")
  math(EXPR offset "${offset} + 32")
endwhile()

set(content "// Generated from ${from} by EmbedText.cmake; edit the source file instead.
#include \"${HEADER}\"

const char ${SYMBOL}[] = {
    ${bytes}'\\0'};
const std::size_t ${SYMBOL}Size = ${size};
")

file(WRITE "${OUTPUT}" "${content}")
