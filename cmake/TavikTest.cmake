# tavik_add_test(<name> SOURCES <files...> LIBS <targets...> [SERIAL] [TIMEOUT <s>]
#                [LABEL <label>] [RESOURCE_LOCK <name>] [SERIAL_TESTS <tests...>]
#                [COST <n>])
#
# One GoogleTest executable; every TEST in it becomes a CTest test.  SERIAL marks
# tests that measure time too closely to bear other tests' load: CTest then
# never runs them beside other tests.  SERIAL_TESTS does so for the TESTs
# named (Suite.Name) alone.  RESOURCE_LOCK keeps the tests from running
# beside others that hold the same lock (a fixed port they share).  COST
# starts the longer tests first where CTest has not timed them yet (a fresh
# build), so that the short ones fill in beside them and none is left
# running alone at the end.
# LABEL gives the tests a CTest label (ctest -L) and makes the executable part
# of a target tests_<label>, which builds just those carrying it.
function(tavik_add_test name)
  cmake_parse_arguments(T "SERIAL" "TIMEOUT;LABEL;RESOURCE_LOCK;COST" "SOURCES;LIBS;SERIAL_TESTS"
    ${ARGN})
  if(NOT TAVIK_TESTS)
    return()
  endif()
  find_package(GTest REQUIRED)
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    TAVIK_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    TAVIK_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures")
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set(props TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp")
  if(T_SERIAL)
    list(APPEND props RUN_SERIAL TRUE)
  endif()
  if(T_RESOURCE_LOCK)
    list(APPEND props RESOURCE_LOCK ${T_RESOURCE_LOCK})
  endif()
  if(T_COST)
    list(APPEND props COST ${T_COST})
  endif()
  if(T_LABEL)
    list(APPEND props LABELS ${T_LABEL})
    if(NOT TARGET tests_${T_LABEL})
      add_custom_target(tests_${T_LABEL})
    endif()
    add_dependencies(tests_${T_LABEL} ${name})
  endif()
  include(GoogleTest)
  if(T_SERIAL_TESTS)
    list(JOIN T_SERIAL_TESTS ":" serial_tests)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      TEST_FILTER "${serial_tests}" PROPERTIES ${props} RUN_SERIAL TRUE)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      TEST_FILTER "-${serial_tests}" PROPERTIES ${props})
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      PROPERTIES ${props})
  endif()
endfunction()
