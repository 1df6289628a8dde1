# Tests of the catalog tree and the consumption statistics: the rules on
# real databases (no widgets), then the screens.
tallyon_add_test(catalog_rules_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/catalogtree_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/conutilsrules_test.cpp
  LIBS tallyon_catalogrules tallyon_testsupport)

tallyon_add_test(catalog_screens_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tfrfindnotes_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tfrconutils_test.cpp
  LIBS tallyon_catalogscreens tallyon_testsupport tallyon_qttestenv Qt6::Test
  GUI)

# Not a test: takes the pictures of the catalog tree and the statistics for
# docs/screens/ (xvfb-run -a build/tests/catalog_screenshots docs/screens).
add_executable(catalog_screenshots ${CMAKE_CURRENT_LIST_DIR}/catalogscreenshots.cpp)
target_link_libraries(catalog_screenshots PRIVATE tallyon_catalogscreens tallyon_testsupport Qt6::Test tallyon_options)
set_target_properties(catalog_screenshots PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
