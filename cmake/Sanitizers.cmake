# Applied to everything we compile, JUCE included, so that the sanitizer sees every thread and allocation.
if(VELMORA_SANITIZE)
  string(REPLACE ";" "," _velmora_san "${VELMORA_SANITIZE}")
  add_compile_options(-fsanitize=${_velmora_san} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${_velmora_san})
endif()

# Sanitizer builds exist to run the tests, and each test is a process of its own: a position-
# dependent executable starts in about half the time (no relocation of its large data at load).
# Release and ThreadSanitizer builds (whose runtime expects a position-independent executable) keep
# the toolchain's default.
if("address" IN_LIST VELMORA_SANITIZE)
  add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
endif()
