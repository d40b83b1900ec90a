# Shared build helpers.
include(GoogleTest)
find_package(GTest REQUIRED)

# The programs and the web process's library are built into one folder laid out as a release is
# (bin/: hallmere, qv-audio, qv-window, quillon-helper, quillon-remove-setup, web-extensions/), since each finds the
# others beside itself. `release_layout` builds that folder; every test that starts the app
# depends on it.
set(QV_RELEASE_DIR ${PROJECT_BINARY_DIR}/bin)
add_custom_target(release_layout)

# qv_release_program(<target>): a program (or, for a module, the web process's library) of the
# release folder.
function(qv_release_program target)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "MODULE_LIBRARY")
    set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${QV_RELEASE_DIR}/web-extensions)
  else()
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QV_RELEASE_DIR})
  endif()
  add_dependencies(release_layout ${target})
endfunction()

# qv_add_test(<name> SOURCES <files...> LIBS <libs...> [WRAPPER <script args...>] [LABELS <labels...>] [TIMEOUT <s>]
#             [CASES <cases...>])
# One test program of its own, for a test that needs its own build rules (a child program, a
# definition). Tests that need real desktop services run through a wrapper script (a private
# D-Bus session, Xvfb, a headless sound server) given as WRAPPER. With CASES each case is a CTest
# test of its own, <name>_<case>, with the TIMEOUT to itself: the program run for the instance
# of its parameterized test named <case> (--gtest_filter=*/<case>); a case that names no
# instance fails rather than pass on no test.
function(qv_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;WRAPPER;LABELS;CASES" ${ARGN})
  qv_test_program(${name} SOURCES ${T_SOURCES} LIBS ${T_LIBS} GTest::gtest_main)
  if(qv_skip_display AND "display" IN_LIST T_LABELS)
    # Left out of the build and of CTest; the target stays for the folder's own rules.
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
    return()
  endif()
  if(T_CASES)
    foreach(case ${T_CASES})
      qv_register_test(${name}_${case} COMMAND ${T_WRAPPER} $<TARGET_FILE:${name}> --gtest_filter=*/${case}
        LABELS ${T_LABELS} TIMEOUT ${T_TIMEOUT})
      set_tests_properties(${name}_${case} PROPERTIES FAIL_REGULAR_EXPRESSION "Running 0 tests")
    endforeach()
  else()
    qv_register_test(${name} COMMAND ${T_WRAPPER} $<TARGET_FILE:${name}> LABELS ${T_LABELS} TIMEOUT ${T_TIMEOUT})
  endif()
  if("display" IN_LIST T_LABELS)
    # It runs the app as if it lay in the release folder (tests/support/real_page.hpp).
    add_dependencies(${name} release_layout)
  endif()
endfunction()

# qv_test_program(<name> SOURCES <files...> LIBS <libs...>): a gtest program, not yet a test.
function(qv_test_program name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  # Tests find their fixtures from here, not from __FILE__, which ccache makes relative.
  target_compile_definitions(${name} PRIVATE QV_TEST_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endfunction()

# qv_register_test(<name> COMMAND <command...> [LABELS <labels...>] [TIMEOUT <s>]): the CTest test.
function(qv_register_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "COMMAND;LABELS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_test(NAME ${name} COMMAND ${T_COMMAND})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QV_SOURCE_DIR=${PROJECT_SOURCE_DIR};QV_BUILD_DIR=${PROJECT_BINARY_DIR}")
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()

# qv_add_tests_in(<dir> LIBS <libs...> [WRAPPER ...] [LABELS ...] [EXCLUDE <names...>]): every
# <dir>/*_test.cpp not named in EXCLUDE (by file name) is one CTest test. Test names must be
# unique across the tree, so each is prefixed with its folder's name unless it already starts
# with it (tests/native/helper/command_line_test.cpp is the test helper_command_line_test).
#
# The files are compiled together (in unity batches, see build_cost.cmake) into one program per folder,
# <folder>_tests; each test runs that program with --test-file=<its file> (tests/support/
# file_main.cpp). The gtest and JSON templates every file instantiates are then compiled once
# per folder instead of once per file, and the folder links once.
function(qv_add_tests_in dir)
  cmake_parse_arguments(T "" "" "LIBS;WRAPPER;LABELS;EXCLUDE" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  get_filename_component(folder ${dir} NAME)
  string(REPLACE "-" "_" folder ${folder})
  set(program ${folder}_tests)
  set(sources)
  foreach(src ${tests})
    get_filename_component(name ${src} NAME_WE)
    get_filename_component(file ${src} NAME)
    if(name IN_LIST T_EXCLUDE)
      continue()
    endif()
    if(NOT name MATCHES "^${folder}_")
      set(name ${folder}_${name})
    endif()
    list(APPEND sources ${src})
    if(qv_skip_display AND "display" IN_LIST T_LABELS)
      continue()
    endif()
    qv_register_test(${name} COMMAND ${T_WRAPPER} $<TARGET_FILE:${program}> --test-file=${file} LABELS ${T_LABELS})
  endforeach()
  qv_test_program(${program} SOURCES ${sources} LIBS ${T_LIBS} qv_test_file_main)
  if(qv_skip_display AND "display" IN_LIST T_LABELS)
    set_target_properties(${program} PROPERTIES EXCLUDE_FROM_ALL ON)
  elseif("display" IN_LIST T_LABELS)
    # Its tests run the app as if it lay in the release folder (tests/support/real_page.hpp).
    add_dependencies(${program} release_layout)
  endif()
endfunction()
