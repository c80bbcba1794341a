# Run by cpack on the installed tree before it makes the Debian package:
# the manual page and the changelogs compressed, as Debian keeps them, the
# Debian changelog, and the lintian overrides of a package made outside
# Debian.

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
