# The bill list page (TfrPage2) and the bill editor (TfrConsumer).
# tallyon_billrules holds their rules (statements, amounts, button states,
# receipt variables) without widgets, so tests call them directly.
add_library(tallyon_billrules STATIC
  ${CMAKE_CURRENT_LIST_DIR}/consumptionrules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/billrules.cpp
)
target_include_directories(tallyon_billrules PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(tallyon_billrules
  PUBLIC tallyon_dataservice tallyon_expr Qt6::Core
  PRIVATE tallyon_options)
