# The terminal key decoder on arbitrary bytes at arbitrary times.
if(TARGET tonaril_hostlib)
  tonaril_fuzz_target(fuzz_key_decoder key_decoder_fuzz.cpp)
  target_link_libraries(fuzz_key_decoder PRIVATE tonaril_hostlib)
endif()
