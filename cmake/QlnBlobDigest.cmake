# Compiles the definitions INPUT with QLNC into OUTPUT and checks that the
# compiled blob's SHA-256 is the one held in DIGEST_FILE (first word). The
# blob is the same whether a value that reads as absent is spelt out or left
# out, so a definition trimmed of such values keeps its digest, and a dropped
# attribute that did change the objects changes it. When the definitions are
# changed on purpose, the new digest goes into DIGEST_FILE.
execute_process(COMMAND ${QLNC} compile ${INPUT} ${OUTPUT} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "qlnc failed on ${INPUT}")
endif()
file(SHA256 ${OUTPUT} actual)
file(READ ${DIGEST_FILE} held)
string(REGEX MATCH "^[0-9a-f]+" expected "${held}")
if(NOT actual STREQUAL expected)
  message(FATAL_ERROR "The compiled ${INPUT} has SHA-256 ${actual}, not the ${expected} "
                      "of ${DIGEST_FILE}: the definitions build other objects than before.")
endif()
