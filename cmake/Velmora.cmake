# The .cpp files of a folder and its subfolders, less those of a subfolder that is a target of its
# own (has its own CMakeLists.txt).
function(velmora_sources out)
  file(GLOB_RECURSE _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB_RECURSE _lists ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(l IN LISTS _lists)
    get_filename_component(d ${l} DIRECTORY)
    list(FILTER _src EXCLUDE REGEX "^${d}/")
  endforeach()
  set(${out} ${_src} PARENT_SCOPE)
endfunction()

# Library sources are compiled in unity batches of this many as well; 0 compiles every file alone.
set(VELMORA_UNITY_LIBRARIES 8 CACHE STRING "Library sources per unity batch; 0 turns unity builds of the libraries off")
# Library files compiled alone: each repeats a file-scope name (a constant or helper in an
# anonymous namespace) that another file of its library defines too.
set(VELMORA_UNITY_ALONE
  acoustics/CepstralBasis.cpp
  cluster/mechanical/ClusterConfigSafety.cpp
  commands/environment/HumidityCommands.cpp
  commands/environment/TemperatureCommands.cpp
  gpu/GPUCaps.cpp
  options/HorncertOption.cpp)

# One static library per subsystem folder: every .cpp below it but main.cpp.
#   velmora_library(<name> [DEPS <targets>...])
function(velmora_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  velmora_sources(_src)
  # main.cpp is a folder's executable entry, never part of its library.
  list(FILTER _src EXCLUDE REGEX "/main\\.cpp$")
  add_library(${name} STATIC ${_src})
  if(VELMORA_UNITY_LIBRARIES GREATER 0)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VELMORA_UNITY_LIBRARIES})
    foreach(f IN LISTS _src)
      file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR} ${f})
      if(_rel IN_LIST VELMORA_UNITY_ALONE)
        set_source_files_properties(${f} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# Test files are compiled in batches of this many per translation unit (CMake's unity build), which
# saves the repeated parsing of the gtest and project headers; 0 compiles every file alone. Names
# at file scope (anonymous namespaces included) must therefore differ across a test folder's files.
set(VELMORA_UNITY_TESTS 8 CACHE STRING "Test sources per unity batch; 0 turns unity builds of the tests off")
# CTest tests per test executable, each running a share of its cases (gtest's sharding); 0
# registers every case as a test of its own, which is handier for `ctest -R` while developing.
set(VELMORA_TEST_SHARDS 0 CACHE STRING
  "CTest tests per test executable, each running a share of its cases; 0 registers every case on its own")

# One test executable per tests/ folder: every .cpp below it, run through CTest. CONCURRENCY has
# the ThreadSanitizer run (scripts/test --tsan) include its tests.
# FIXTURE names a CTest fixture whose setup must run before the tests (files they read).
# ISOLATED keeps one process per test case even when VELMORA_TEST_SHARDS is set, for executables
# whose tests each need a fresh process (a hardware folder or the log file is set once per
# process; a test that forks wants no other test's threads in the parent).
#   velmora_test(<name> DEPS <targets>... [CONCURRENCY] [ISOLATED] [FIXTURE <fixture>])
function(velmora_test name)
  cmake_parse_arguments(ARG "CONCURRENCY;ISOLATED" "FIXTURE" "DEPS" ${ARGN})
  set(_label ${name})
  if(ARG_CONCURRENCY)
    set(_label concurrency)
  endif()
  velmora_sources(_src)
  add_executable(${name} ${_src})
  if(VELMORA_UNITY_TESTS GREATER 0)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VELMORA_UNITY_TESTS})
    # A test's fixture in an anonymous namespace is no fault when its file is included in a batch.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    VELMORA_SOURCE_DIR="${PROJECT_SOURCE_DIR}" VELMORA_BINARY_DIR="${PROJECT_BINARY_DIR}")
  # The ThreadSanitizer run builds only these (scripts/test --tsan).
  if(ARG_CONCURRENCY)
    if(NOT TARGET concurrency_tests)
      add_custom_target(concurrency_tests)
    endif()
    add_dependencies(concurrency_tests ${name})
  endif()
  set(_props LABELS ${_label})
  if(ARG_FIXTURE)
    list(APPEND _props FIXTURES_REQUIRED ${ARG_FIXTURE})
  endif()
  if(VELMORA_TEST_SHARDS GREATER 0 AND NOT ARG_ISOLATED)
    # A few processes per executable instead of one per test: starting a sanitizer-instrumented
    # process and checking it for leaks at its end costs more than most tests themselves.
    math(EXPR _last "${VELMORA_TEST_SHARDS} - 1")
    foreach(_shard RANGE ${_last})
      add_test(NAME ${name}/shard-${_shard} COMMAND ${name} --gtest_brief=1)
      set_tests_properties(${name}/shard-${_shard} PROPERTIES ${_props} TIMEOUT 1500
        ENVIRONMENT "GTEST_TOTAL_SHARDS=${VELMORA_TEST_SHARDS};GTEST_SHARD_INDEX=${_shard}")
    endforeach()
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES ${_props} TIMEOUT 300)
  endif()
endfunction()

# A Google Benchmark executable; built by CI, never timed there.
#   velmora_benchmark(<name> SOURCES <files>... DEPS <targets>...)
function(velmora_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
endfunction()
