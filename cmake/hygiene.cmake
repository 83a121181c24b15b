# One interface target carries the warning and sanitizer flags of every target we build.
add_library(dh_hygiene INTERFACE)
target_compile_options(dh_hygiene INTERFACE -Wall -Wextra)
# GCC 12 at -O3 takes ordinary string concatenation ("a" + text) for overlapping copies of
# 2^63 bytes (its bug 105329); the warning says nothing about our code there.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(dh_hygiene INTERFACE -Wno-restrict)
endif()

# Off by default: a newer or older compiler's new warning must not stop someone's build. CI and
# scripts/test turn it on, so the tree itself stays free of warnings.
option(DUSKHOLLOW_WERROR "Treat warnings in our own code as errors" OFF)
if(DUSKHOLLOW_WERROR)
  target_compile_options(dh_hygiene INTERFACE -Werror)
endif()

set(DUSKHOLLOW_SANITIZE "" CACHE STRING "Sanitizers to build with, e.g. address,undefined or thread")
if(DUSKHOLLOW_SANITIZE)
  # -O1 with line tables keeps the sanitizer builds quick to compile and their reports readable.
  target_compile_options(dh_hygiene INTERFACE -fsanitize=${DUSKHOLLOW_SANITIZE} -fno-omit-frame-pointer -O1 -g1)
  target_link_options(dh_hygiene INTERFACE -fsanitize=${DUSKHOLLOW_SANITIZE})
  if(DUSKHOLLOW_SANITIZE MATCHES "undefined")
    target_compile_options(dh_hygiene INTERFACE -fno-sanitize-recover=undefined)
  endif()
endif()
