# The settings file reader and writer on arbitrary file contents.
tonaril_fuzz_target(fuzz_settings settings_fuzz.cpp)
target_link_libraries(fuzz_settings PRIVATE tonaril_program)
