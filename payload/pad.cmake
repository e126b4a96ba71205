# Copies the library INPUT to OUTPUT without the symbols that loading it does
# not need, and pads it to SIZE bytes. A loader reads a library through its
# headers, so bytes after the last section change nothing. The padding is
# the start of FILLER, another library stripped the same way, so that the
# whole compresses as a library does (zero bytes would compress to nothing);
# without FILLER it is zero bytes.
file(COPY_FILE "${INPUT}" "${OUTPUT}")
if(STRIP)
  execute_process(COMMAND "${STRIP}" --strip-unneeded "${OUTPUT}" COMMAND_ERROR_IS_FATAL ANY)
endif()
file(SIZE "${OUTPUT}" size)
if(size GREATER SIZE)
  file(REMOVE "${OUTPUT}")
  message(FATAL_ERROR "${INPUT} has ${size} bytes even stripped: more than ${SIZE}")
endif()
if(FILLER)
  set(filler "${OUTPUT}.filler")
  file(COPY_FILE "${FILLER}" "${filler}")
  if(STRIP)
    execute_process(COMMAND "${STRIP}" --strip-unneeded "${filler}" COMMAND_ERROR_IS_FATAL ANY)
  endif()
  math(EXPR missing "${SIZE} - ${size}")
  execute_process(COMMAND sh -c "head -c ${missing} \"$0\" >>\"$1\"" "${filler}" "${OUTPUT}"
                  COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE "${filler}")
endif()
execute_process(COMMAND truncate -s "${SIZE}" "${OUTPUT}" COMMAND_ERROR_IS_FATAL ANY)
