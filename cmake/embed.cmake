# Turns INPUT into a C++ source that defines the bytes of the file:
#   extern const unsigned char vl_catalogue_bytes[]; extern const unsigned long vl_catalogue_size;
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hex_len)
math(EXPR size "${hex_len} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," body "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" body "${body}")
file(WRITE ${OUTPUT}
"// Generated from the message catalogue; do not edit.\n"
"extern const unsigned char vl_catalogue_bytes[];\n"
"extern const unsigned long vl_catalogue_size;\n"
"const unsigned char vl_catalogue_bytes[] = {\n${body}0x00};\n"
"const unsigned long vl_catalogue_size = ${size};\n")
