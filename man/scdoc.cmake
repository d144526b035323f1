# scdoc reads its source on stdin and writes the page on stdout; a failed
# run leaves no page behind.
execute_process(COMMAND ${SCDOC} INPUT_FILE ${IN} OUTPUT_FILE ${OUT}.part RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE ${OUT}.part)
  message(FATAL_ERROR "scdoc failed on ${IN}: ${result}")
endif()
file(RENAME ${OUT}.part ${OUT})
