# Makes the package's class registry entry of the report generator: registers the built server
# in a scratch registry (its own DllRegisterServer writes CLSID, description and threading
# model), then names the server relative to the entry's installed folder
# (<prefix>/share/kvauto/classes -> <prefix>/lib/zentra), so the entry holds wherever the
# package is unpacked.
#   cmake -DKVAUTO=... -DSERVER=... -DSCRATCH=... -DOUTPUT=... -P registry_entry.cmake
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
execute_process(COMMAND ${CMAKE_COMMAND} -E env KVAUTO_REGISTRY=${SCRATCH} ${KVAUTO} register ${SERVER}
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "kvauto register ${SERVER} failed (${rc})")
endif()
file(READ ${SCRATCH}/KelvoReport.GenerateReport.ini entry)
string(REGEX REPLACE "\nServer=[^\n]*\n" "\nServer=../../../lib/zentra/KelvoReport.ocx\n" entry "${entry}")
if(NOT entry MATCHES "\nServer=../../../lib/zentra/KelvoReport.ocx\n" OR NOT entry MATCHES "CLSID={")
  message(FATAL_ERROR "unexpected registry entry: ${entry}")
endif()
file(WRITE ${OUTPUT} "${entry}")
file(REMOVE_RECURSE ${SCRATCH})
