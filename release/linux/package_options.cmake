# Read by cpack before it builds the Debian package: every time in the
# package is the release's date (release_date.cmake).
file(READ "${CPACK_MOLTVANE_EPOCH_FILE}" epoch)
string(STRIP "${epoch}" epoch)
set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
