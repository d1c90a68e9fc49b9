# tavik_add_test(<name> SOURCES <files...> LIBS <targets...> [SERIAL] [TIMEOUT <s>]
#                [LABEL <label>])
#
# One GoogleTest executable; every TEST in it becomes a CTest test.  SERIAL marks
# tests that measure time or own a fixed port: CTest then never runs them beside
# other tests.  LABEL gives the tests a CTest label (ctest -L) and makes the
# executable part of a target tests_<label>, which builds just those carrying it.
function(tavik_add_test name)
  cmake_parse_arguments(T "SERIAL" "TIMEOUT;LABEL" "SOURCES;LIBS" ${ARGN})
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
  if(T_LABEL)
    list(APPEND props LABELS ${T_LABEL})
    if(NOT TARGET tests_${T_LABEL})
      add_custom_target(tests_${T_LABEL})
    endif()
    add_dependencies(tests_${T_LABEL} ${name})
  endif()
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ${props})
endfunction()
