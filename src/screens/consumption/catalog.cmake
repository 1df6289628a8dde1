# The catalog tree (items and member classes) and the consumption
# statistics. The rules build without widgets; the screens add them.
add_library(tallyon_catalogrules STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/tvti1.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/catalogtree.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/catalogeditor.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/conutilsrules.cpp
)
target_include_directories(tallyon_catalogrules PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(tallyon_catalogrules
  PUBLIC tallyon_dataservice Qt6::Core
  PRIVATE tallyon_options)

add_library(tallyon_catalogscreens STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/catalogtreemodel.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/catalogtreeview.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tfrfindnotes.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tfrconutils.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/chartscreens.cpp
)
target_include_directories(tallyon_catalogscreens PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(tallyon_catalogscreens
  PUBLIC tallyon_catalogrules tallyon_shell Qt6::Widgets Qt6::Charts
  PRIVATE tallyon_options)
