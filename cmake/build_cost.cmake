# What keeps the full test run affordable on a two-core CI machine: everything is built twice
# (release and sanitizers), and most of the compiler's time goes to the templates of the JSON
# records, fmt and gtest that every file instantiates again, and to the linker's reading of
# debug information. (Precompiled headers were tried: with GCC they saved under 5%, as parsing
# is the smaller part and loading the 150 MB header costs back most of it.)

# Unity builds: each target compiles its sources in batches, so shared headers are read and
# their templates instantiated and optimised once per batch instead of once per file. A source
# that clashes with a neighbour (file-local names) opts out with SKIP_UNITY_BUILD_INCLUSION.
# Turn off (-DQV_UNITY=OFF) for the quickest rebuild of one edited file.
option(QV_UNITY "Compile each target's sources in batches" ON)
set(CMAKE_UNITY_BUILD ${QV_UNITY})
set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)
if(QV_UNITY)
  # In a batch every source is an included file, and GCC then warns about each file-local type
  # used by a non-local one, which is a fault only in a real header.
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
endif()

# Debug information is most of what the compiler writes for these templates, and writing it took
# a quarter of the sanitizer build's compile time. That build exists for its reports, whose frames
# need only function names and lines: line tables (-g1, which overrides the build type's -g).
# The plain build's test programs carry none at all (tests/CMakeLists.txt).
if(QV_SANITIZE)
  add_compile_options(-g1)
endif()

# lld links the test programs in a fraction of ld.bfd's time.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld QV_HAVE_LLD)
if(QV_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# The sanitizer pass skips the tests that need a display (see the Makefile), so its build
# leaves them out, and the programs only they start.
# Their programs stay targets (EXCLUDE_FROM_ALL), so a folder's rules about them still hold.
option(QV_DISPLAY_TESTS "Build the tests that need a display, and the programs they start" ON)
if(QV_DISPLAY_TESTS)
  set(qv_skip_display OFF)
else()
  set(qv_skip_display ON)
endif()
