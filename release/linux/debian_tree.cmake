# Run by cpack on the installed tree before it makes the Debian package:
# the manual page and the changelogs compressed, as Debian keeps them, the
# Debian changelog, the lintian overrides of a package made outside Debian,
# and the mode of every entry.

cmake_policy(SET CMP0057 NEW)  # if(IN_LIST)
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(docdir "${root}/${CPACK_MOLTVANE_DOCDIR}")

file(COPY_FILE "${CPACK_MOLTVANE_TEXTS}/changelog.Debian"
     "${docdir}/changelog.Debian")

# gzip -n keeps no name and no time in the file: the same bytes every time.
foreach(file "${root}/${CPACK_MOLTVANE_MANDIR}/man1/moltvane.1"
             "${docdir}/changelog" "${docdir}/changelog.Debian")
  execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip failed on ${file}")
  endif()
endforeach()

# The program may be linked statically, on purpose (it starts faster so),
# and the package is not uploaded to Debian, so no bug report announces it.
file(MAKE_DIRECTORY "${root}/share/lintian/overrides")
file(WRITE "${root}/share/lintian/overrides/moltvane"
     "moltvane: statically-linked-binary [usr/bin/moltvane]\n"
     "moltvane: initial-upload-closes-no-bugs\n")

# Every mode set here, whatever the umask of the build: directories and
# the programs 0755, every other file 0644, so that the same tree gives the
# same package bytes and lintian finds standard modes.
set(rwxr_xr_x OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
set(rw_r__r__ OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(GLOB_RECURSE entries LIST_DIRECTORIES true
     "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
set(programs)
foreach(program IN LISTS CPACK_MOLTVANE_PROGRAMS)
  list(APPEND programs "${root}/${program}")
endforeach()
foreach(entry IN LISTS entries)
  if(IS_DIRECTORY "${entry}" OR entry IN_LIST programs)
    file(CHMOD "${entry}" PERMISSIONS ${rwxr_xr_x})
  else()
    file(CHMOD "${entry}" PERMISSIONS ${rw_r__r__})
  endif()
endforeach()
