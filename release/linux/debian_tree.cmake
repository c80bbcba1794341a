# Run by cpack on the installed tree before it makes the Debian package:
# the program without its .comment section, the manual page and the
# changelogs compressed, as Debian keeps them, the Debian changelog, the
# lintian overrides of a package made outside Debian, and the mode of every
# entry.

cmake_policy(SET CMP0057 NEW)  # if(IN_LIST)
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(docdir "${root}/${CPACK_MOLTVANE_DOCDIR}")

# The compilers' names and versions, which the static link gathers from
# every object, are of no use to the program (strip keeps them).
set(program "${root}/${CPACK_MOLTVANE_BINDIR}/moltvane")
execute_process(
  COMMAND "${CPACK_MOLTVANE_OBJCOPY}" --remove-section=.comment "${program}"
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "objcopy failed on ${program}")
endif()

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

# What lintian reports of the package but is meant so, each with its reason:
# the program may be linked statically, on purpose (it starts faster so),
# the package is not uploaded to Debian, so no bug report announces it, and
# the help page's words are the DOS program's own.
file(MAKE_DIRECTORY "${root}/share/lintian/overrides")
file(WRITE "${root}/share/lintian/overrides/moltvane"
     "# Linked statically on purpose: a run is so short that the dynamic\n"
     "# loader's work would cost more than the run.\n"
     "moltvane: statically-linked-binary [usr/bin/moltvane]\n"
     "# Made outside Debian and never uploaded there: no bug to close.\n"
     "moltvane: initial-upload-closes-no-bugs\n"
     "# The word is in the program's fixed help text, which must not\n"
     "# change: the help page shows the DOS program's own words.\n"
     "moltvane: spelling-error-in-binary alot a lot [usr/bin/moltvane]\n")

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
