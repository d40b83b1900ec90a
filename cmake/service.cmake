# The hosted service's addresses, read once when the build is configured: from the file named by
# the environment variable QV_SERVICE, else config/service.json. They become constants in the
# generated header service_config.hpp (target qv_service_config); no program can change them at
# run time.
if(DEFINED ENV{QV_SERVICE} AND NOT "$ENV{QV_SERVICE}" STREQUAL "")
  set(QV_SERVICE_FILE "$ENV{QV_SERVICE}")
else()
  set(QV_SERVICE_FILE "${PROJECT_SOURCE_DIR}/config/service.json")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${QV_SERVICE_FILE}")
file(READ "${QV_SERVICE_FILE}" qv_service_json)
foreach(key api connect aiToolHost downloads updaterPublicKey)
  string(JSON value GET "${qv_service_json}" ${key})
  set(QV_SERVICE_${key} "${value}")
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/cmake/service_config.hpp.in
               ${PROJECT_BINARY_DIR}/generated/service_config.hpp @ONLY)
add_library(qv_service_config INTERFACE)
target_include_directories(qv_service_config INTERFACE ${PROJECT_BINARY_DIR}/generated)
