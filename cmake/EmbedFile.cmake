# Writes OUTPUT: a C++ file that registers INPUT's bytes as resource NAME.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")
file(WRITE ${OUTPUT}
"// Generated from ${NAME}; do not edit.\n#include \"forms/Resources.h\"\nnamespace {\nconst unsigned char kData[] = {\n${bytes}0x00};\nconst ResourceRegistrar kRegistrar(\"${NAME}\", kData, ${size});\n}  // namespace\n")
