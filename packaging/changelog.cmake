# The package's changelog.gz: one entry for the version being packaged (the history of the
# program is its version control). gzip -9n equivalent: no name, no time stamp.
file(WRITE ${OUTPUT}.txt "zentra (${VERSION}) unstable; urgency=medium\n\n  * Release ${VERSION}.\n\n -- Zentra developers <developers@zentra.example>  Thu, 01 Jan 2026 00:00:00 +0000\n")
execute_process(COMMAND gzip -9n -c ${OUTPUT}.txt OUTPUT_FILE ${OUTPUT} RESULT_VARIABLE rc)
file(REMOVE ${OUTPUT}.txt)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "gzip failed")
endif()
