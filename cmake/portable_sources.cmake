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
