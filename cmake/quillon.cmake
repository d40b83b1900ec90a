# Shared build helpers.
include(GoogleTest)
find_package(GTest REQUIRED)

# qv_add_test(<name> SOURCES <files...> LIBS <libs...> [WRAPPER <script args...>] [LABELS <labels...>] [TIMEOUT <s>])
# One test program per test file. Tests that need real desktop services run through a
# wrapper script (a private D-Bus session, Xvfb, a headless sound server) given as WRAPPER.
function(qv_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;WRAPPER;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  # Tests find their fixtures from here, not from __FILE__, which ccache makes relative.
  target_compile_definitions(${name} PRIVATE QV_TEST_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  if(T_WRAPPER)
    add_test(NAME ${name} COMMAND ${T_WRAPPER} $<TARGET_FILE:${name}>)
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QV_SOURCE_DIR=${PROJECT_SOURCE_DIR};QV_BUILD_DIR=${PROJECT_BINARY_DIR}")
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()

# qv_add_tests_in(<dir> LIBS <libs...> [WRAPPER ...] [EXCLUDE <names...>]): every <dir>/*_test.cpp
# not named in EXCLUDE (by file name) becomes a test program. Test names must be unique across
# the tree, so each is prefixed with its folder's name unless it already starts with it
# (tests/native/helper/command_line_test.cpp is the test helper_command_line_test).
function(qv_add_tests_in dir)
  cmake_parse_arguments(T "" "" "LIBS;WRAPPER;LABELS;EXCLUDE" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  get_filename_component(folder ${dir} NAME)
  string(REPLACE "-" "_" folder ${folder})
  foreach(src ${tests})
    get_filename_component(name ${src} NAME_WE)
    if(name IN_LIST T_EXCLUDE)
      continue()
    endif()
    if(NOT name MATCHES "^${folder}_")
      set(name ${folder}_${name})
    endif()
    qv_add_test(${name} SOURCES ${src} LIBS ${T_LIBS} WRAPPER ${T_WRAPPER} LABELS ${T_LABELS})
  endforeach()
endfunction()
