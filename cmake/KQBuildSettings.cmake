# Build settings: the cache variables behind KQBuildSettings.plist and the
# function that writes it from platform/settings/KQBuildSettings.plist.in.
# Programs read the file at start; libraries that need a setting take it as
# a parameter, so nothing secret or service-specific is compiled into code.
#
#   KQ_CLOUD_PUBLIC_KEY          64 hex digits (32 bytes), empty: cloud off
#   KQ_CLOUD_NONCE               24 hex digits used as 24 characters, empty: cloud off
#   KQ_MAX_RESPONSE_BYTES        largest network answer accepted
#   KQ_MAX_INFLATE_BYTES         largest decompressed body accepted
#   KQ_SESSION_KEY_MAX_MINUTES   cap on the session-key lifetime a peer sends
include_guard(GLOBAL)

set(KQ_CLOUD_PUBLIC_KEY "" CACHE STRING "Cloud service public key, 64 hex digits (empty: cloud off)")
set(KQ_CLOUD_NONCE "" CACHE STRING "Cloud service nonce, 24 hex digits taken as characters (empty: cloud off)")
set(KQ_MAX_RESPONSE_BYTES 4194304 CACHE STRING "Largest network answer accepted, bytes")
set(KQ_MAX_INFLATE_BYTES 67108864 CACHE STRING "Largest decompressed body accepted, bytes")
set(KQ_SESSION_KEY_MAX_MINUTES 1440 CACHE STRING "Cap on a peer's session-key lifetime, minutes")

# kq_hex_to_base64(<hex> <out-var>): plist <data> carries base64.
function(kq_hex_to_base64 hex out_var)
  set(alphabet "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
  string(LENGTH "${hex}" ndigits)
  math(EXPR nbytes "${ndigits} / 2")
  set(result "")
  set(i 0)
  while(i LESS nbytes)
    set(chunk 0)
    set(count 0)
    foreach(k 0 1 2)
      math(EXPR idx "${i} + ${k}")
      if(idx LESS nbytes)
        math(EXPR off "${idx} * 2")
        string(SUBSTRING "${hex}" ${off} 2 byte)
        math(EXPR chunk "(${chunk} << 8) | 0x${byte}")
        math(EXPR count "${count} + 1")
      else()
        math(EXPR chunk "${chunk} << 8")
      endif()
    endforeach()
    foreach(k 0 1 2 3)
      if(k GREATER count)
        string(APPEND result "=")
      else()
        math(EXPR v "(${chunk} >> (18 - 6 * ${k})) & 63")
        string(SUBSTRING "${alphabet}" ${v} 1 c)
        string(APPEND result "${c}")
      endif()
    endforeach()
    math(EXPR i "${i} + 3")
  endwhile()
  set(${out_var} "${result}" PARENT_SCOPE)
endfunction()

function(kq_pte_check_count name value max)
  if(NOT value MATCHES "^[0-9]+$" OR value EQUAL 0 OR value GREATER max)
    message(FATAL_ERROR "${name} must be a whole number from 1 to ${max}, not '${value}'")
  endif()
endfunction()

# kq_write_build_settings(OUTPUT file [CLOUD_PUBLIC_KEY hex] [CLOUD_NONCE text]
#   [MAX_RESPONSE_BYTES n] [MAX_INFLATE_BYTES n] [SESSION_KEY_MAX_MINUTES n])
# Values left out come from the cache variables above.
function(kq_write_build_settings)
  cmake_parse_arguments(S "" "OUTPUT;CLOUD_PUBLIC_KEY;CLOUD_NONCE;MAX_RESPONSE_BYTES;MAX_INFLATE_BYTES;SESSION_KEY_MAX_MINUTES" "" ${ARGN})
  foreach(v CLOUD_PUBLIC_KEY CLOUD_NONCE MAX_RESPONSE_BYTES MAX_INFLATE_BYTES SESSION_KEY_MAX_MINUTES)
    if(NOT DEFINED S_${v})
      set(S_${v} "${KQ_${v}}")
    endif()
  endforeach()
  if(NOT S_CLOUD_PUBLIC_KEY STREQUAL "" AND NOT S_CLOUD_PUBLIC_KEY MATCHES "^[0-9A-Fa-f]+$")
    message(FATAL_ERROR "KQ_CLOUD_PUBLIC_KEY must be 64 hex digits")
  endif()
  string(LENGTH "${S_CLOUD_PUBLIC_KEY}" keylen)
  string(LENGTH "${S_CLOUD_NONCE}" noncelen)
  if(NOT (keylen EQUAL 0 OR keylen EQUAL 64))
    message(FATAL_ERROR "KQ_CLOUD_PUBLIC_KEY must be 64 hex digits (or empty), not ${keylen} characters")
  endif()
  if(NOT (noncelen EQUAL 0 OR (noncelen EQUAL 24 AND S_CLOUD_NONCE MATCHES "^[0-9A-Fa-f]+$")))
    message(FATAL_ERROR "KQ_CLOUD_NONCE must be 24 hex digits (or empty)")
  endif()
  if((keylen EQUAL 0) AND NOT (noncelen EQUAL 0) OR NOT (keylen EQUAL 0) AND (noncelen EQUAL 0))
    message(FATAL_ERROR "KQ_CLOUD_PUBLIC_KEY and KQ_CLOUD_NONCE are set together or not at all")
  endif()
  kq_pte_check_count(KQ_MAX_RESPONSE_BYTES "${S_MAX_RESPONSE_BYTES}" 4294967295)
  # The protocol never announces more than 256 MiB.
  kq_pte_check_count(KQ_MAX_INFLATE_BYTES "${S_MAX_INFLATE_BYTES}" 268435456)
  kq_pte_check_count(KQ_SESSION_KEY_MAX_MINUTES "${S_SESSION_KEY_MAX_MINUTES}" 65535)

  kq_hex_to_base64("${S_CLOUD_PUBLIC_KEY}" KQS_CLOUD_PUBLIC_KEY)
  set(KQS_CLOUD_NONCE "${S_CLOUD_NONCE}")
  set(KQS_MAX_RESPONSE_BYTES "${S_MAX_RESPONSE_BYTES}")
  set(KQS_MAX_INFLATE_BYTES "${S_MAX_INFLATE_BYTES}")
  set(KQS_SESSION_KEY_MAX_MINUTES "${S_SESSION_KEY_MAX_MINUTES}")
  configure_file(${PROJECT_SOURCE_DIR}/platform/settings/KQBuildSettings.plist.in ${S_OUTPUT} @ONLY)
endfunction()

kq_write_build_settings(OUTPUT ${CMAKE_BINARY_DIR}/share/kqinput/KQBuildSettings.plist)
