# Run by cpack once it has made the Debian package: the modes of the
# package's ar members, which CPack takes from the umask, set to 0644.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  execute_process(
    COMMAND python3
            "${CPACK_MOLTVANE_SOURCE_DIR}/release/linux/ar_member_modes.py"
            "${package}"
    RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot set the member modes of ${package}")
  endif()
endforeach()
