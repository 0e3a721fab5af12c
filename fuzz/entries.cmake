# The fuzz entry functions, shared by fuzz/ (clang, libFuzzer) and
# tests/fuzz_replay (the ordinary test build). Included from both.
if(NOT TARGET quorva_fuzz_entries)
  add_library(quorva_fuzz_entries STATIC
    ${CMAKE_SOURCE_DIR}/fuzz/entries/scratch.cpp
    ${CMAKE_SOURCE_DIR}/fuzz/entries/read_entry.cpp
    ${CMAKE_SOURCE_DIR}/fuzz/entries/modify_entry.cpp
    ${CMAKE_SOURCE_DIR}/fuzz/entries/import_entry.cpp
    ${CMAKE_SOURCE_DIR}/fuzz/entries/seeds.cpp
  )
  target_link_libraries(quorva_fuzz_entries PUBLIC quorva_cli)
  quorva_layer(quorva_fuzz_entries fuzz/entries)
endif()
