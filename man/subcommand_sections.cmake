# Writes the help2man include that gives dftkit's man page every
# subcommand's own --help, so that `man dftkit` tells each option and not
# only the list of subcommands. The subcommands are read from `dftkit
# --help` itself (its lines "  NAME ..."), so a new one needs no edit here.
#   cmake -DPROGRAM=path/to/dftkit -DOUTPUT=file.h2m -P subcommand_sections.cmake

execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE overview RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --help ended with status ${status}")
endif()
string(REGEX MATCHALL "\n  [a-z]+ " listed "${overview}")

set(text "[SUBCOMMAND OPTIONS]\n")
foreach(entry IN LISTS listed)
  string(STRIP "${entry}" name)
  execute_process(COMMAND ${PROGRAM} ${name} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} ${name} --help ended with status ${status}")
  endif()
  # Verbatim lines: a backslash is roff's escape, and a line that starts with
  # a dot or a quote would be a request, so each line is led by \&.
  string(REPLACE "\\" "\\e" help "${help}")
  string(REGEX REPLACE "\n$" "" help "${help}")
  string(REPLACE "\n" "\n\\&" help "${help}")
  string(APPEND text ".SS \"dftkit ${name}\"\n.nf\n\\&${help}\n.fi\n")
endforeach()
file(WRITE ${OUTPUT} "${text}")
