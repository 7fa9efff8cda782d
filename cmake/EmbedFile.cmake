# Called by vorn_embed_resources at build time: INPUT -> OUTPUT as a char array.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
string(REGEX REPLACE "(('\\\\x[0-9a-f][0-9a-f]',){32})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}"
    "namespace ${NAMESPACE}\n{\nstatic const char ${IDENT}Data[] = {\n${bytes}'\\0' };\n"
    "extern const char* ${IDENT};\nextern const int ${IDENT}Size;\n"
    "const char* ${IDENT} = ${IDENT}Data;\nconst int ${IDENT}Size = ${size};\n}\n")
