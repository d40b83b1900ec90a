# Writes a C++ source that holds root certificates (PEM) as the helper's built-in roots.
#   cmake -DOUT=<file.cpp> -DPEMS="<a.pem;b.pem>" -P embed_roots.cmake
set(text "")
foreach(pem ${PEMS})
  file(READ ${pem} part)
  string(APPEND text "${part}\n")
endforeach()
string(FIND "${text}" ")qvroots\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "a certificate file holds the source's end marker")
endif()
file(WRITE ${OUT}.new "// Made by the build from ${PEMS}.\n#include \"helper/src/roots.hpp\"\n\nnamespace helper::roots {\nextern const std::string_view kBuiltIn = R\"qvroots(${text})qvroots\";\n}\n")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
