# The root certificates the shipped helper trusts: Debian's public web roots, or, for a build
# whose AI tool host is this computer, the roots the build names (`make run` names the authority
# of the loopback service's certificate for this machine). A build for any other host never
# trusts roots of its own choosing, so no setting can point a product build at a private server.

# Sets `out` to the PEM file the helper of a build for `host` trusts when `given` names a file
# (empty when none does) and the public roots are `public`; sets `refusal` to the sentence that
# stops the build when `given` may not be used, else to nothing.
function(quillon_ai_tool_roots host given public out refusal)
  set(${out} "${public}" PARENT_SCOPE)
  set(${refusal} "" PARENT_SCOPE)
  if(given STREQUAL "")
    return()
  endif()
  if(NOT host MATCHES "^(127\\.0\\.0\\.1|localhost)$")
    set(${refusal} "QV_AI_TOOL_ROOTS is only for a build whose AI tool host is this computer, not ${host}" PARENT_SCOPE)
  elseif(NOT EXISTS "${given}")
    set(${refusal} "QV_AI_TOOL_ROOTS names ${given}, which does not exist" PARENT_SCOPE)
  else()
    set(${out} "${given}" PARENT_SCOPE)
  endif()
endfunction()
