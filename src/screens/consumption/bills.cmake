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

# The screens. The member picker comes from the member screens, the item
# picker and the statistics from the catalog screens of this folder.
add_library(tallyon_billscreens STATIC
  ${CMAKE_CURRENT_LIST_DIR}/billwidgets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tfrconsumer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tfrpage2.cpp
  ${CMAKE_CURRENT_LIST_DIR}/billscreens.cpp
  ${CMAKE_CURRENT_LIST_DIR}/billicons.qrc
)
target_include_directories(tallyon_billscreens PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(tallyon_billscreens
  PUBLIC tallyon_billrules tallyon_catalogscreens tallyon_memberscreens tallyon_shell tallyon_grid Qt6::Widgets
  PRIVATE tallyon_options)
