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
