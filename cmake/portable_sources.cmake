# The program logic and the services it calls: compiled for every build.
set(MOLTVANE_LEVEL_CHECK_SOURCES
  ${CMAKE_SOURCE_DIR}/level_check/banner.cpp
  ${CMAKE_SOURCE_DIR}/level_check/caller_file.cpp
  ${CMAKE_SOURCE_DIR}/level_check/ending.cpp
  ${CMAKE_SOURCE_DIR}/level_check/help_request.cpp
  ${CMAKE_SOURCE_DIR}/level_check/main_flow.cpp
)
set(MOLTVANE_RUNTIME_SOURCES
  ${CMAKE_SOURCE_DIR}/runtime/adapter_class.cpp
  ${CMAKE_SOURCE_DIR}/runtime/command_tail.cpp
  ${CMAKE_SOURCE_DIR}/runtime/console.cpp
  ${CMAKE_SOURCE_DIR}/runtime/dos_failures.cpp
  ${CMAKE_SOURCE_DIR}/runtime/error_report.cpp
  ${CMAKE_SOURCE_DIR}/runtime/file_path.cpp
  ${CMAKE_SOURCE_DIR}/runtime/keyboard.cpp
  ${CMAKE_SOURCE_DIR}/runtime/message_table.cpp
  ${CMAKE_SOURCE_DIR}/runtime/run_lifecycle.cpp
  ${CMAKE_SOURCE_DIR}/runtime/service_call.cpp
  ${CMAKE_SOURCE_DIR}/runtime/standard_output.cpp
  ${CMAKE_SOURCE_DIR}/runtime/text.cpp
  ${CMAKE_SOURCE_DIR}/runtime/text_file.cpp
)
set(MOLTVANE_PORTABLE_SOURCES ${MOLTVANE_LEVEL_CHECK_SOURCES} ${MOLTVANE_RUNTIME_SOURCES})

# The level check and runtime compiled hosted into the static library `name`.
# WIDE_READER: with the Linux program's text file reader; without it, with
# the DOS program's (runtime/reader_config.h). TEST_HOOKS: with the tests'
# counts and switches of the fast paths (runtime/test_hooks.h), for the
# simulator's libraries of the tests only. The definitions are public:
# whatever includes the runtime's headers beside the library sees the same
# configuration.
function(add_portable_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "WIDE_READER;TEST_HOOKS" "" "")
  add_library(${name} STATIC ${MOLTVANE_PORTABLE_SOURCES})
  # Calls into services stay real calls, so that error places name them.
  target_compile_options(${name} PRIVATE -fno-optimize-sibling-calls)
  if(arg_WIDE_READER)
    target_compile_definitions(${name} PUBLIC MOLTVANE_WIDE_READER=1)
  endif()
  if(arg_TEST_HOOKS)
    target_compile_definitions(${name} PUBLIC MOLTVANE_TEST_HOOKS=1)
  endif()
endfunction()
