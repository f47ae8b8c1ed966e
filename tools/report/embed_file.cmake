# Writes the bytes of the files IN (a list), one after the other, into OUT as
# the array behind referenceRecords(), so that kolvex-report carries its
# reference records wherever it is copied.
set(hex "")
foreach(in IN LISTS IN)
  file(READ "${in}" part HEX)
  string(APPEND hex "${part}")
endforeach()
string(LENGTH "${hex}" digits)
math(EXPR count "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE "${OUT}" "// Made from ${NAME} by embed_file.cmake; do not edit.\n"
  "#include \"tools/report/references.h\"\n\n"
  "namespace report {\n\nnamespace {\nconst unsigned char Bytes[] = {${bytes}0};\n}\n\n"
  "std::string_view referenceRecords() {\n"
  "    return std::string_view(reinterpret_cast<const char*>(Bytes), ${count});\n}\n\n"
  "}  // namespace report\n")
