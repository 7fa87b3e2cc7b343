# cmake -DIN=file -DOUT=file.gz -P Gzip.cmake: compresses for the package as Debian
# expects (best compression, no name or time stamp, so the same input gives the same
# bytes).
find_program(GZIP gzip REQUIRED)
execute_process(COMMAND ${GZIP} -9 -n -c ${IN} OUTPUT_FILE ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  file(REMOVE ${OUT})
  message(FATAL_ERROR "gzip could not compress ${IN}")
endif()
