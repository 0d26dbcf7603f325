# zov_add_library(<name> DIRS <dir>... [DEPS <target>...])
# One static library per subsystem, made of every source below the given
# directories (relative to src/). Headers are included as "zxing/...".
function(zov_add_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;DEPS;EXCLUDE" ${ARGN})
  set(sources)
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
         ${PROJECT_SOURCE_DIR}/src/${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${ex}")
  endforeach()
  # A subsystem whose sources have not landed yet is a header-only target.
  if(sources)
    set(scope PUBLIC)
    add_library(${name} STATIC ${sources})
  else()
    set(scope INTERFACE)
    add_library(${name} INTERFACE)
  endif()
  target_include_directories(${name} ${scope}
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/src>
    $<INSTALL_INTERFACE:include/zovscan>)
  if(ARG_DEPS)
    target_link_libraries(${name} ${scope} ${ARG_DEPS})
  endif()
endfunction()

# zov_add_test(<name> DIRS <dir>... DEPS <target>...)
# One GoogleTest program made of every test source below the given
# directories (relative to tests/).
function(zov_add_test name)
  cmake_parse_arguments(ARG "" "" "DIRS;DEPS" ${ARGN})
  set(sources)
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
         ${PROJECT_SOURCE_DIR}/tests/${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  # A test program's own code is light: unoptimised, it compiles in a
  # fraction of the time (under the sanitizers in half the CPU time of -O1,
  # for an eighth more time running the tests), while the code under test
  # keeps the tree's optimisation. Only the libraries need the fuzzers'
  # coverage.
  target_compile_options(${name} PRIVATE -O0)
  if(ZOV_FUZZ)
    target_compile_options(${name} PRIVATE -fno-sanitize=fuzzer-no-link)
  endif()
  if(ZOV_UNITY_TESTS)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON
      UNITY_BUILD_BATCH_SIZE ${ZOV_UNITY_TEST_BATCH})
    # g++ takes a batched test file for a header and warns that its fixtures
    # derive from types in an anonymous namespace; in a test file they may.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
  if(ZOV_TEST_SHARDS GREATER 0)
    # A few processes per program: starting a test process costs more than
    # most cases, several times over under the sanitizers.
    math(EXPR last "${ZOV_TEST_SHARDS} - 1")
    foreach(shard RANGE ${last})
      add_test(NAME ${name}/${shard} COMMAND ${name})
      set_tests_properties(${name}/${shard} PROPERTIES TIMEOUT 1800
        ENVIRONMENT "GTEST_TOTAL_SHARDS=${ZOV_TEST_SHARDS};GTEST_SHARD_INDEX=${shard}")
    endforeach()
  else()
    # One test per case. Test names without the "# GetParam() = ..."
    # suffix: every parameterised test names its cases with a name generator.
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES TIMEOUT 600)
  endif()
  set_property(GLOBAL APPEND PROPERTY ZOV_TEST_PROGRAMS ${name})
  set_property(GLOBAL APPEND PROPERTY ZOV_TEST_SOURCES ${sources})
endfunction()
