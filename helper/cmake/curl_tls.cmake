# The helper trusts only its built-in roots by handing them to OpenSSL through
# CURLOPT_SSL_CTX_FUNCTION. A libcurl on any other TLS library ignores that option and would
# trust whatever roots it finds, so the build refuses such a libcurl.

# Sets `out` to the sentence that refuses the libcurl whose TLS library reads `ssl_version`
# (as curl_version_info gives it), or to nothing when it is built on OpenSSL. A libcurl with
# several TLS libraries names the one it uses first and the others in parentheses.
function(quillon_curl_tls_refusal ssl_version out)
  if(ssl_version MATCHES "^OpenSSL/")
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  if(ssl_version STREQUAL "")
    set(found "no TLS library")
  else()
    set(found "${ssl_version}")
  endif()
  set(${out} "quillon-helper needs a libcurl built on OpenSSL, but this one uses ${found}: the helper "
             "trusts only its built-in roots through OpenSSL, which another TLS library would ignore. "
             "Install libcurl4-openssl-dev." PARENT_SCOPE)
endfunction()

# Asks the libcurl found at configure time which TLS library it uses, and stops the build when it
# is not OpenSSL.
function(quillon_require_curl_on_openssl)
  try_run(ran built ${CMAKE_CURRENT_BINARY_DIR}/curl-tls ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/curl_tls.c
          LINK_LIBRARIES CURL::libcurl COMPILE_OUTPUT_VARIABLE compiled RUN_OUTPUT_VARIABLE ssl_version)
  if(NOT built OR NOT ran EQUAL 0)
    message(FATAL_ERROR "Could not ask libcurl which TLS library it uses:\n${compiled}")
  endif()
  quillon_curl_tls_refusal("${ssl_version}" refusal)
  if(refusal)
    message(FATAL_ERROR "${refusal}")
  endif()
endfunction()
