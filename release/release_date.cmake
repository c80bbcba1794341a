# cmake -DSOURCE_DIR=... -DOUTPUT=... -P release_date.cmake
#
# Writes the date of the release, in seconds since 1970-01-01 00:00 UTC, to
# OUTPUT: SOURCE_DATE_EPOCH when it is set, otherwise the date of the last
# commit. Every date in the release (file times in the archives and the
# package, the LSM record, the manual page, the Debian changelog) comes from
# this one file, so that the same sources give the same bytes on any day.
# The file is rewritten only when the date changes.

if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(epoch "$ENV{SOURCE_DATE_EPOCH}")
else()
  execute_process(
    COMMAND git log -1 --format=%ct
    WORKING_DIRECTORY "${SOURCE_DIR}"
    OUTPUT_VARIABLE epoch
    ERROR_VARIABLE git_error
    RESULT_VARIABLE git_result
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT git_result EQUAL 0)
    message(FATAL_ERROR "No date for the release: SOURCE_DATE_EPOCH is not "
                        "set and git gives no last commit (${git_error})")
  endif()
endif()

# ZIP archives hold no date before 1980.
if(NOT epoch MATCHES "^[0-9]+$" OR epoch LESS 315532800)
  message(FATAL_ERROR "The release date ${epoch} is no time since 1980")
endif()

file(CONFIGURE OUTPUT "${OUTPUT}" CONTENT "${epoch}\n")
