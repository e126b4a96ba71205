# Resource compilation for both builds.
#
# One resource script (resources/setup.rc) is compiled with windres for both
# builds. It includes "profile.rc", which is generated here from a build
# profile folder: the named texts (each file's bytes plus one zero byte), the
# payloads and the custom buttons. The windows build links the COFF object;
# the linux build links the .res bytes into the program, where the stand-in's
# resource calls read them.
#
# The profile's file "payloads" says how the payloads are carried: "stored"
# (the bytes as they are; also what a profile without the file gets) or
# "compressed": each payload becomes a cabinet of the one file (MSZIP, made
# by cmake/make-cabinet.pl), and the resource "CABINET" of type "PAYLOADS"
# tells the program to expand them (install/staged_payload.h).
#
# The toolbar library's SHA-256, taken from the library as built (before any
# cabinet), goes in as the resource 210 of type "PAYLOADDIGEST" (64
# lower-case hexadecimal digits): the install loads the library only when
# its file has that digest. A profile's file "toolbar.sha256" gives another
# digest instead, for the tests of a library that does not match it.

if(WIN32)
  set(VT_WINDRES "${CMAKE_RC_COMPILER}")
else()
  find_program(VT_WINDRES NAMES x86_64-w64-mingw32-windres windres REQUIRED)
endif()
if(NOT WIN32)
  # The linux build links the .res bytes in with an assembler .incbin.
  enable_language(ASM)
endif()

# COMPANIONSHA256 is the pin of the companion's installer: the SHA-256 its
# bytes must have to be run (companion/companion_job.h).
set(VT_TEXT_RESOURCES VERS LOCALE PLATFORM LINGUA BRANDSCRIPTS VENDOR COMPANIONSHA256)

# vt_add_resources(<target> PROFILE <folder> [EXTRA_RC <file>...]
#                  [COMPANION_PIN_OF <file>])
# COMPANION_PIN_OF pins the companion's installer to that file's SHA-256,
# in place of the profile's COMPANIONSHA256 (the test program's installer).
function(vt_add_resources target)
  cmake_parse_arguments(arg "" "PROFILE;COMPANION_PIN_OF" "EXTRA_RC" ${ARGN})
  if(NOT arg_PROFILE)
    set(arg_PROFILE "${SETUP_PROFILE}")
  endif()
  get_filename_component(profile "${arg_PROFILE}" ABSOLUTE BASE_DIR "${CMAKE_SOURCE_DIR}")
  set(gen "${CMAKE_CURRENT_BINARY_DIR}/${target}.resources")
  file(MAKE_DIRECTORY "${gen}/text")

  set(rc "// Generated from the build profile ${profile}\n")
  set(deps "")
  foreach(name IN LISTS VT_TEXT_RESOURCES)
    if(name STREQUAL "COMPANIONSHA256" AND arg_COMPANION_PIN_OF)
      file(SHA256 "${arg_COMPANION_PIN_OF}" pin)
      file(WRITE "${gen}/text/${name}.pin" "${pin}")
      set(out "${gen}/text/${name}")
      add_custom_command(OUTPUT "${out}"
        COMMAND sh "${CMAKE_SOURCE_DIR}/cmake/append-zero.sh" "${gen}/text/${name}.pin" "${out}"
        DEPENDS "${gen}/text/${name}.pin" "${CMAKE_SOURCE_DIR}/cmake/append-zero.sh"
        VERBATIM)
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${arg_COMPANION_PIN_OF}")
      string(APPEND rc "${name} 6 \"${out}\"\n")
      list(APPEND deps "${out}")
    elseif(EXISTS "${profile}/${name}")
      # The named text resources are the file's bytes plus one zero byte.
      set(out "${gen}/text/${name}")
      add_custom_command(OUTPUT "${out}"
        COMMAND sh "${CMAKE_SOURCE_DIR}/cmake/append-zero.sh" "${profile}/${name}" "${out}"
        DEPENDS "${profile}/${name}" "${CMAKE_SOURCE_DIR}/cmake/append-zero.sh"
        VERBATIM)
      string(APPEND rc "${name} 6 \"${out}\"\n")
      list(APPEND deps "${out}")
    endif()
  endforeach()

  set(payloads stored)
  if(EXISTS "${profile}/payloads")
    file(STRINGS "${profile}/payloads" payloads LIMIT_COUNT 1)
    string(STRIP "${payloads}" payloads)
  endif()
  if(payloads STREQUAL "compressed")
    find_program(VT_PERL perl REQUIRED)
    file(WRITE "${gen}/payloads.txt" "MSZIP cabinets of one file each\n")
    string(APPEND rc "CABINET PAYLOADS \"${gen}/payloads.txt\"\n")
  elseif(NOT payloads STREQUAL "stored")
    message(FATAL_ERROR "${profile}/payloads: \"${payloads}\", not stored or compressed")
  endif()

  # A payload is a file of the profile, or a payload built from payload/
  # named by the file <name>.target (one line: the CMake target, whose
  # VT_PAYLOAD_FILE property gives the built file).
  foreach(slot IN ITEMS "toolbar.dll|210 DLL|vt_sample_toolbar" "dictionary.dat|227 DAT|"
                        "brand.dll|233 DLL|")
    string(REPLACE "|" ";" slot "${slot}")
    list(GET slot 0 slot_file)
    list(GET slot 1 slot_resource)
    list(GET slot 2 slot_target)
    get_filename_component(slot_name "${slot_file}" NAME_WE)
    set(source "")
    set(source_deps "")
    if(EXISTS "${profile}/${slot_file}")
      set(source "${profile}/${slot_file}")
      set(source_deps "${source}")
    else()
      if(EXISTS "${profile}/${slot_name}.target")
        file(STRINGS "${profile}/${slot_name}.target" slot_target LIMIT_COUNT 1)
        string(STRIP "${slot_target}" slot_target)
      endif()
      if(slot_target)
        set(source "$<TARGET_PROPERTY:${slot_target},VT_PAYLOAD_FILE>")
        set(source_deps ${slot_target} "${source}")
      endif()
    endif()
    if(NOT source)
      continue()
    endif()
    if(slot_name STREQUAL "toolbar")
      set(digest "${gen}/toolbar.sha256")
      if(EXISTS "${profile}/toolbar.sha256")
        set(digest "${profile}/toolbar.sha256")
      else()
        add_custom_command(OUTPUT "${digest}"
          COMMAND ${CMAKE_COMMAND} -DIN=${source} -DOUT=${digest}
                  -P "${CMAKE_SOURCE_DIR}/cmake/payload-digest.cmake"
          DEPENDS ${source_deps} "${CMAKE_SOURCE_DIR}/cmake/payload-digest.cmake"
          VERBATIM)
      endif()
      string(APPEND rc "210 PAYLOADDIGEST \"${digest}\"\n")
      list(APPEND deps "${digest}")
    endif()
    if(payloads STREQUAL "compressed")
      # The cabinet holds the file under its own name, without its folder.
      set(cabinet "${gen}/${slot_name}.cab")
      add_custom_command(OUTPUT "${cabinet}"
        COMMAND "${VT_PERL}" "${CMAKE_SOURCE_DIR}/cmake/make-cabinet.pl" "${cabinet}" "${source}"
        DEPENDS ${source_deps} "${CMAKE_SOURCE_DIR}/cmake/make-cabinet.pl"
        VERBATIM)
      set(source "${cabinet}")
      set(source_deps "${cabinet}")
    endif()
    string(APPEND rc "${slot_resource} \"${source}\"\n")
    list(APPEND deps ${source_deps})
  endforeach()
  file(GLOB buttons LIST_DIRECTORIES false "${profile}/custombuttons/*")
  foreach(button IN LISTS buttons)
    # Named by the file's name in upper case, as the resource directory keeps
    # names. A name that is not a plain word is quoted; the LANGUAGE line
    # before it keeps the compiler from joining it to the previous line's
    # quoted file name.
    get_filename_component(button_name "${button}" NAME)
    string(TOUPPER "${button_name}" button_name)
    if(NOT button_name MATCHES "^[A-Z_][A-Z0-9_.-]*$")
      string(REPLACE "\"" "\"\"" button_name "${button_name}")
      set(button_name "LANGUAGE 0, 0\n\"${button_name}\"")
    endif()
    string(APPEND rc "${button_name} CUSTOMBUTTON \"${button}\"\n")
    list(APPEND deps "${button}")
  endforeach()
  file(GLOB profile_files LIST_DIRECTORIES false "${profile}/*" "${profile}/custombuttons/*")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${profile}" ${profile_files})
  file(GENERATE OUTPUT "${gen}/profile.rc" CONTENT "${rc}")

  set(includes "")
  set(extra_dirs "")
  foreach(extra IN LISTS arg_EXTRA_RC)
    get_filename_component(extra "${extra}" ABSOLUTE)
    get_filename_component(extra_dir "${extra}" DIRECTORY)
    list(APPEND extra_dirs -I "${extra_dir}")
    string(APPEND includes "#include \"${extra}\"\n")
    list(APPEND deps "${extra}")
  endforeach()
  file(GENERATE OUTPUT "${gen}/extra.rc" CONTENT "${includes}")

  # The manifest as the program carries it ("packed/setup.manifest" in the
  # script): the source's comments and layout left out.
  set(manifest "${gen}/packed/setup.manifest")
  add_custom_command(OUTPUT "${manifest}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${gen}/packed"
    COMMAND sh "${CMAKE_SOURCE_DIR}/cmake/compact-manifest.sh"
            "${CMAKE_SOURCE_DIR}/resources/setup.manifest" "${manifest}"
    DEPENDS "${CMAKE_SOURCE_DIR}/resources/setup.manifest"
            "${CMAKE_SOURCE_DIR}/cmake/compact-manifest.sh"
    VERBATIM)
  list(APPEND deps "${manifest}")

  file(GLOB_RECURSE resource_files CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/resources/*")
  if(WIN32)
    set(out "${gen}/resources.o")
    set(format coff)
  else()
    set(out "${gen}/resources.res")
    set(format res)
  endif()
  add_custom_command(OUTPUT "${out}"
    COMMAND ${VT_WINDRES} -O ${format} --codepage=1252 -I "${gen}" -I "${CMAKE_SOURCE_DIR}/resources"
            ${extra_dirs} -i "${CMAKE_SOURCE_DIR}/resources/setup.rc" -o "${out}"
    DEPENDS ${deps} ${resource_files} "${gen}/profile.rc" "${gen}/extra.rc"
    WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}/resources"
    VERBATIM)

  if(WIN32)
    target_sources(${target} PRIVATE "${out}")
  else()
    # The stand-in reads the .res bytes from the program itself.
    set(asm "${gen}/resources.S")
    file(WRITE "${asm}"
      "    .section .rodata\n"
      "    .balign 16\n"
      "    .globl vt_resource_blob\n"
      "vt_resource_blob:\n"
      "    .incbin \"${out}\"\n"
      "    .globl vt_resource_blob_end\n"
      "vt_resource_blob_end:\n"
      "    .section .note.GNU-stack,\"\",@progbits\n")
    set_source_files_properties("${asm}" PROPERTIES OBJECT_DEPENDS "${out}")
    target_sources(${target} PRIVATE "${asm}")
  endif()
endfunction()
