# Applied to everything we compile, JUCE included, so that the sanitizer sees every thread and allocation.
if(VELMORA_SANITIZE)
  string(REPLACE ";" "," _velmora_san "${VELMORA_SANITIZE}")
  add_compile_options(-fsanitize=${_velmora_san} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${_velmora_san})
endif()
