# juce_core and juce_events from the system's module sources, compiled once into one static library.
set(VELMORA_JUCE_MODULES "/usr/share/juce/modules" CACHE PATH "Folder holding the JUCE module sources")
if(NOT EXISTS ${VELMORA_JUCE_MODULES}/juce_core/juce_core.cpp)
  message(FATAL_ERROR "JUCE modules not found in ${VELMORA_JUCE_MODULES}: run scripts/setup")
endif()

set(_juce_gen ${CMAKE_BINARY_DIR}/juce)
file(MAKE_DIRECTORY ${_juce_gen})
foreach(m juce_core juce_events)
  file(WRITE ${_juce_gen}/${m}.cpp.in "#include <${m}/${m}.cpp>\n")
  configure_file(${_juce_gen}/${m}.cpp.in ${_juce_gen}/${m}.cpp COPYONLY)
endforeach()

add_library(juce STATIC ${_juce_gen}/juce_core.cpp ${_juce_gen}/juce_events.cpp)
target_include_directories(juce SYSTEM PUBLIC ${VELMORA_JUCE_MODULES})
target_compile_definitions(juce PUBLIC
  JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
  JUCE_MODULE_AVAILABLE_juce_core=1
  JUCE_MODULE_AVAILABLE_juce_events=1
  JUCE_STANDALONE_APPLICATION=0
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_USE_CURL=0
  JUCE_WEB_BROWSER=0
  JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
  JUCE_DONT_DECLARE_PROJECTINFO=1
  JUCE_CHECK_MEMORY_LEAKS=0
  $<IF:$<CONFIG:Debug>,DEBUG=1,NDEBUG=1>)
# JUCE's own sources are not ours to warn about.
target_compile_options(juce PRIVATE -w)
find_package(ZLIB REQUIRED)
target_link_libraries(juce PUBLIC Threads::Threads ZLIB::ZLIB ${CMAKE_DL_LIBS} rt)
