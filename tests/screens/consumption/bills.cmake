# Tests of the bill list page and the bill editor: their rules on real
# databases (no widgets), and the screens driven as a user would.
tallyon_add_test(bill_rules_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/consumptionrules_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/billrules_test.cpp
  LIBS tallyon_billrules tallyon_testsupport)

tallyon_add_test(bill_screens_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/billscreens_test.cpp
  LIBS tallyon_billscreens tallyon_qrscreens tallyon_testsupport tallyon_qttestenv Qt6::Test
  GUI)

# Pictures of the page and the editor with sample data for docs/screens/
# (xvfb-run -a build/tests/bill_screenshots docs/screens).
add_executable(bill_screenshots ${CMAKE_CURRENT_LIST_DIR}/billscreenshots.cpp)
target_link_libraries(bill_screenshots PRIVATE tallyon_billscreens tallyon_qrscreens tallyon_testsupport Qt6::Test
  tallyon_options)
set_target_properties(bill_screenshots PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
