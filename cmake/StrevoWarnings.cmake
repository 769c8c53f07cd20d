# Warnings every target of the project builds with; the code stays clean under them.
add_library(strevo_warnings INTERFACE)
target_compile_options(strevo_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion -Wundef
  $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor -Wold-style-cast>)
