# tallyon_add_test(NAME SOURCES a.cpp b.cpp LIBS lib1 lib2 [GUI])
# Builds one GoogleTest executable and registers its cases with CTest.
# GUI tests run on the offscreen platform so they need no display.
include(GoogleTest)
function(tallyon_add_test name)
  cmake_parse_arguments(T "GUI" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main tallyon_options)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    TALLYON_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    TALLYON_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data"
    TALLYON_SCHEMA_SQL="${CMAKE_SOURCE_DIR}/data/schema.sql"
    TALLYON_SEED_SQL="${CMAKE_SOURCE_DIR}/data/seed.sql"
    TALLYON_PROGRAM_DIR="${TALLYON_PROGRAM_DIR}")
  set(env "")
  if(T_GUI)
    set(env "QT_QPA_PLATFORM=offscreen")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "${env}" TIMEOUT 300)
endfunction()
