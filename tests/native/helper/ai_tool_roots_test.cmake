# Which roots the shipped helper of a build trusts, by the build's AI tool host and the roots
# QV_AI_TOOL_ROOTS names.
include(${QV_SOURCE_DIR}/helper/cmake/ai_tool_roots.cmake)

set(public /etc/ssl/certs/ca-certificates.crt)
set(own ${CMAKE_CURRENT_LIST_FILE})  # any file that exists
function(expect host given roots refused)
  quillon_ai_tool_roots("${host}" "${given}" ${public} got refusal)
  if(refused AND NOT refusal)
    message(SEND_ERROR "${host} with \"${given}\" was not refused")
  elseif(NOT refused AND NOT got STREQUAL roots)
    message(SEND_ERROR "${host} with \"${given}\" trusts ${got} (${refusal}), not ${roots}")
  endif()
endfunction()

expect(mcp.quillonhq.com "" ${public} FALSE)
expect(127.0.0.1 "" ${public} FALSE)
expect(127.0.0.1 ${own} ${own} FALSE)
expect(localhost ${own} ${own} FALSE)
expect(mcp.quillonhq.com ${own} "" TRUE)
expect(127.0.0.1.example.com ${own} "" TRUE)
expect(127.0.0.1 /nowhere/ca.pem "" TRUE)
