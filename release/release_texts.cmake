# What both releases share: the BBS archive's name (the version's digits)
# and the commands that make a release's texts at build time, since they
# carry the date of the last commit. Included by release/dos and
# release/linux.

set(MOLTVANE_BBS_ARCHIVE
    MOLTV${PROJECT_VERSION_MAJOR}${PROJECT_VERSION_MINOR}.ZIP)
set(MOLTVANE_DEBIAN_REVISION 1)

# moltvane_release_text_commands(<variable> EPOCH_FILE <file>
#     LINE_END <LF|CRLF> OUTPUT_DIR <directory>
#     [TEMPLATES <source.in>...] [COPIES <source>...])
# Sets <variable> to the COMMANDs of a custom target that write the
# release's date to EPOCH_FILE, then each template (without its .in) and
# each copy into OUTPUT_DIR with LINE_END line ends. Each file is rewritten
# only when it changes.
function(moltvane_release_text_commands variable)
  cmake_parse_arguments(PARSE_ARGV 1 arg ""
                        "EPOCH_FILE;LINE_END;OUTPUT_DIR" "TEMPLATES;COPIES")
  set(script ${CMAKE_SOURCE_DIR}/release)
  set(render ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
      -DEPOCH_FILE=${arg_EPOCH_FILE} -DLINE_END=${arg_LINE_END}
      -DVERSION=${PROJECT_VERSION} -DMAINTAINER=${MOLTVANE_MAINTAINER}
      -DBBS_ARCHIVE=${MOLTVANE_BBS_ARCHIVE}
      -DDEBIAN_REVISION=${MOLTVANE_DEBIAN_REVISION})
  set(commands COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
      -DOUTPUT=${arg_EPOCH_FILE} -P ${script}/release_date.cmake)
  foreach(source IN LISTS arg_TEMPLATES)
    get_filename_component(name ${source} NAME_WLE)
    list(APPEND commands COMMAND ${render} -DTEMPLATE=${source}
         -DOUTPUT=${arg_OUTPUT_DIR}/${name} -P ${script}/render_text.cmake)
  endforeach()
  foreach(source IN LISTS arg_COPIES)
    get_filename_component(name ${source} NAME)
    list(APPEND commands COMMAND ${render} -DCOPY_ONLY=ON
         -DTEMPLATE=${source} -DOUTPUT=${arg_OUTPUT_DIR}/${name}
         -P ${script}/render_text.cmake)
  endforeach()
  set(${variable} ${commands} PARENT_SCOPE)
endfunction()
