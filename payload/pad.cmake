# Copies the library INPUT to OUTPUT without the symbols that loading it does
# not need, and pads it with zero bytes to SIZE bytes. A loader reads a
# library through its headers, so bytes after the last section change nothing.
file(COPY_FILE "${INPUT}" "${OUTPUT}")
if(STRIP)
  execute_process(COMMAND "${STRIP}" --strip-unneeded "${OUTPUT}" COMMAND_ERROR_IS_FATAL ANY)
endif()
file(SIZE "${OUTPUT}" size)
if(size GREATER SIZE)
  file(REMOVE "${OUTPUT}")
  message(FATAL_ERROR "${INPUT} has ${size} bytes even stripped: more than ${SIZE}")
endif()
execute_process(COMMAND truncate -s "${SIZE}" "${OUTPUT}" COMMAND_ERROR_IS_FATAL ANY)
