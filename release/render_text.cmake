# cmake -DSOURCE_DIR=... -DEPOCH_FILE=... -DTEMPLATE=... -DOUTPUT=...
#       -DLINE_END=LF|CRLF -DVERSION=... -DMAINTAINER=... -DBBS_ARCHIVE=...
#       [-DDEBIAN_REVISION=...] [-DCOPY_ONLY=ON] -P render_text.cmake
#
# Writes one text of the release from its source in the tree (kept with LF
# line ends), with the line ends LINE_END. A template has @MOLTVANE_...@
# names in it, replaced by the values below; with COPY_ONLY the text is
# copied as it is.

# Writes `text` (LF line ends) to OUTPUT with the line ends LINE_END, only
# when that changes the file.
function(write_text text)
  if(LINE_END STREQUAL "CRLF")
    string(REPLACE "\n" "\r\n" text "${text}")
  endif()
  set(old "")
  if(EXISTS "${OUTPUT}")
    file(READ "${OUTPUT}" old)
  endif()
  if(NOT old STREQUAL text)
    file(WRITE "${OUTPUT}" "${text}")
  endif()
endfunction()

file(READ "${TEMPLATE}" template)
if(COPY_ONLY)
  write_text("${template}")
  return()
endif()

file(READ "${EPOCH_FILE}" epoch)
string(STRIP "${epoch}" epoch)

# string(TIMESTAMP) reads the time from SOURCE_DATE_EPOCH.
set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
string(TIMESTAMP MOLTVANE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP MOLTVANE_DATE_RFC2822 "%a, %d %b %Y %H:%M:%S +0000" UTC)

set(MOLTVANE_VERSION "${VERSION}")
set(MOLTVANE_MAINTAINER "${MAINTAINER}")
set(MOLTVANE_BBS_ARCHIVE "${BBS_ARCHIVE}")
set(MOLTVANE_DEBIAN_REVISION "${DEBIAN_REVISION}")

# The text of a file, every line that is not empty indented by `indent`,
# without the line end of its last line. With `mark_empty` an empty line
# holds a dot, as a Debian copyright file writes it.
function(indented_text variable path indent mark_empty)
  file(READ "${path}" text)
  string(REGEX REPLACE "\n$" "" text "${text}")
  if(mark_empty)
    string(REPLACE "\n\n" "\n.\n" text "${text}")
  endif()
  string(REGEX REPLACE "([^\n]+)" "${indent}\\1" text "${text}")
  set(${variable} "${text}" PARENT_SCOPE)
endfunction()

file(READ "${SOURCE_DIR}/LICENSE" MOLTVANE_LICENSE)
string(REGEX REPLACE "\n$" "" MOLTVANE_LICENSE "${MOLTVANE_LICENSE}")
indented_text(MOLTVANE_LICENSE_PARAGRAPH "${SOURCE_DIR}/LICENSE" " " ON)
# The manual shows the sample batch files as they are shipped and must be
# typed, not indented: on DOS a label must start its line.
foreach(batch DOOR1 DOOR2 LOGIN1)
  indented_text(MOLTVANE_${batch}_BAT "${SOURCE_DIR}/examples/${batch}.BAT" ""
                OFF)
endforeach()

string(CONFIGURE "${template}" text @ONLY)
write_text("${text}")
