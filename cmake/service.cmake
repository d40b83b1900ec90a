# The hosted service's addresses, read when the build is configured: from the file QV_SERVICE_FILE
# names (make passes it), else the one the environment variable QV_SERVICE names, else
# config/service.json. The choice is kept in the build folder's cache, so the build's own
# reconfiguring (after a CMakeLists.txt changed) keeps it whatever the environment then holds.
# The addresses become constants in the generated header service_config.hpp (target
# qv_service_config); no program can change them at run time.
if(DEFINED ENV{QV_SERVICE} AND NOT "$ENV{QV_SERVICE}" STREQUAL "")
  set(qv_service_default "$ENV{QV_SERVICE}")
else()
  set(qv_service_default "${PROJECT_SOURCE_DIR}/config/service.json")
endif()
set(QV_SERVICE_FILE "${qv_service_default}" CACHE FILEPATH "The service file this build is made for")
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
