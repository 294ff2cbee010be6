# Writes OUT, the header that gives the host build of the decoder the bytes
# of code and texts in front of the payload, as the check link ELF placed
# them: payload_start - startup (startup lies at link_address).
#   cmake -DNM=<nm> -DELF=<check link> -DOUT=<header> -P code_and_texts.cmake
execute_process(COMMAND ${NM} ${ELF} OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} ${ELF} failed")
endif()
# The low eight digits: nm prints kseg0 addresses sign-extended to 64 bits.
foreach(name startup payload_start)
  if(NOT symbols MATCHES "[0-9a-f]*([0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f]) T ${name}\n")
    message(FATAL_ERROR "${ELF} has no symbol ${name}")
  endif()
  set(${name} ${CMAKE_MATCH_1})
endforeach()
math(EXPR bytes "0x${payload_start} - 0x${startup}" OUTPUT_FORMAT HEXADECIMAL)
file(WRITE ${OUT} "\
// Written by the target build from its check link: the bytes of code and
// texts in front of the payload (payload_start - link_address).
#pragma once
#include <stdint.h>

inline constexpr uint32_t loader_code_and_texts_bytes = ${bytes};
")
