# Writes a C++ source and header that carry one file's bytes as content_<NAME>().
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n  " bytes "${bytes}")
file(WRITE ${OUT_H} "// Generated from ${INPUT}.\n#pragma once\n#include <cstdint>\n#include <span>\nstd::span<const std::uint8_t> content_${NAME}();\n")
file(WRITE ${OUT_CPP} "// Generated from ${INPUT}.\n#include \"content/${NAME}.h\"\nnamespace {\nconstexpr std::uint8_t DATA[${size} + 1] = {\n  ${bytes}0};\n}\nstd::span<const std::uint8_t> content_${NAME}() { return {DATA, ${size}}; }\n")
