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
