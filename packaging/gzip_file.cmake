# cmake -DIN=file -DOUT=file.gz -P gzip_file.cmake
# -n leaves the name and time out of the header, so that the same input gives the same bytes.
execute_process(COMMAND gzip -9 -n -c ${IN} OUTPUT_FILE ${OUT} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "gzip failed on ${IN}")
endif()
