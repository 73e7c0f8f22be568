# The configure summary: what this build makes and, for each part it leaves
# out, the Debian packages that bring it. Each part declares itself with one
# call where the build decides it, in any CMakeLists.txt:
#
#   dft_summary_part(KEY dftkit TEXT "the companion command dftkit"
#                    BUILT ${DFT_COMPANION} PACKAGES libcairo2-dev libgsl-dev
#                    OPTION DFT_COMPANION)
#
# KEY names the part for make (plots, bench); PACKAGES are what it needs;
# OPTION, if any, is the cache option that turns it on once they are there;
# REMEDY, if given, is the whole sentence said instead ("run tools/install-deps
# test, then configure again") for a part that needs more than packages.
# dft_print_summary(), called once at the end of the top-level CMakeLists.txt,
# prints the parts in the order declared and writes BUILD/left-out.txt, one
# "KEY: what is missing" line per part left out, which the Makefile reads to
# say what a target needs instead of failing on a missing program.

function(dft_summary_part)
  cmake_parse_arguments(PART "" "KEY;TEXT;BUILT;OPTION;REMEDY" "PACKAGES" ${ARGN})
  if(NOT PART_KEY OR NOT PART_TEXT)
    message(FATAL_ERROR "dft_summary_part needs KEY and TEXT")
  endif()
  if(PART_BUILT)
    set(built ON)
  else()
    set(built OFF)
  endif()
  string(REPLACE ";" " " packages "${PART_PACKAGES}")
  # A part declared again keeps its place and takes the new state.
  get_property(keys GLOBAL PROPERTY DFT_SUMMARY_PARTS)
  if(NOT PART_KEY IN_LIST keys)
    set_property(GLOBAL APPEND PROPERTY DFT_SUMMARY_PARTS "${PART_KEY}")
  endif()
  set_property(GLOBAL PROPERTY DFT_SUMMARY_${PART_KEY} "${built}|${PART_TEXT}|${packages}|${PART_OPTION}|${PART_REMEDY}")
endfunction()

# What a part left out needs, in one line: "sudo apt-get install help2man,
# then configure again".
function(dft_missing_text out packages option)
  set(sentence "")
  if(packages)
    set(sentence "sudo apt-get install ${packages}, then ")
  endif()
  if(option)
    string(APPEND sentence "configure with -D${option}=ON")
  else()
    string(APPEND sentence "configure again")
  endif()
  set(${out} "${sentence}" PARENT_SCOPE)
endfunction()

function(dft_print_summary)
  get_property(keys GLOBAL PROPERTY DFT_SUMMARY_PARTS)
  set(lines "${PROJECT_NAME} ${PROJECT_VERSION}, ${CMAKE_BUILD_TYPE} build in ${CMAKE_BINARY_DIR}\n")
  set(left_out "")
  foreach(key IN LISTS keys)
    get_property(entry GLOBAL PROPERTY DFT_SUMMARY_${key})
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 0 built)
    list(GET fields 1 text)
    list(GET fields 2 packages)
    list(GET fields 3 option)
    list(GET fields 4 remedy)
    if(built)
      string(APPEND lines "  built:    ${text}\n")
    else()
      if(NOT remedy)
        dft_missing_text(remedy "${packages}" "${option}")
      endif()
      string(APPEND lines "  left out: ${text}\n            (${remedy})\n")
      string(APPEND left_out "${key}: ${text} is not in this build: ${remedy}\n")
    endif()
  endforeach()
  message(NOTICE "${lines}")
  file(WRITE ${CMAKE_BINARY_DIR}/left-out.txt "${left_out}")
endfunction()
