# One place for the warning flags and definitions every target shares.
add_library(tallyon_options INTERFACE)
target_compile_options(tallyon_options INTERFACE
  -Wall -Wextra -Wpedantic -Wold-style-cast -Wno-missing-field-initializers)
target_compile_definitions(tallyon_options INTERFACE
  QT_NO_CAST_FROM_ASCII QT_NO_NARROWING_CONVERSIONS_IN_CONNECT)
