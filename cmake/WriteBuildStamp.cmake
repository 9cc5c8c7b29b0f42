# cmake -DOUTPUT=<file> -DSYMBOL=<name> -P WriteBuildStamp.cmake
# Writes a C++ source defining `const char <name>[]` as the current UTC time, or SOURCE_DATE_EPOCH when set.
string(TIMESTAMP stamp "%Y-%m-%dT%H:%M:%SZ" UTC)
file(WRITE ${OUTPUT}
  "// Written by the build: the time this build was made (UTC).\n"
  "extern const char ${SYMBOL}[];\n"
  "const char ${SYMBOL}[] = \"${stamp}\";\n")
