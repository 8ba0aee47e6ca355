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
#   KQ_CLOUD_URL                 the cloud service, scheme://host[:port], empty: cloud off
#                                (URL, key and nonce are set together or not at all)
#   KQ_CLOUD_ENABLED, KQ_USAGE_REPORT_ENABLED   defaults of the two switches
#   KQ_DOWNLOAD_HOST, KQ_STATS_HOST  scheme://host[:port], empty: unreachable
#   KQ_FEEDBACK_URL              the feedback page, empty: the menu item does nothing
#   KQ_REQUIRE_HTTPS             refuse plain http except to loopback
#   KQ_UPDATE_SIGNING_KEY        64 hex digits (Ed25519), empty: nothing is offered for install
#   KQ_INSTALLER_COMMAND         list: the program (by its absolute path) and arguments a package
#                                is handed to; by default xdg-open where configure finds it
#   KQ_MAX_DOWNLOAD_BYTES        largest download accepted
#   KQ_NOTIFICATION_WAIT_SECS    how long the about service waits for its notification
include_guard(GLOBAL)

set(KQ_CLOUD_PUBLIC_KEY "" CACHE STRING "Cloud service public key, 64 hex digits (empty: cloud off)")
set(KQ_CLOUD_NONCE "" CACHE STRING "Cloud service nonce, 24 hex digits taken as characters (empty: cloud off)")
set(KQ_MAX_RESPONSE_BYTES 4194304 CACHE STRING "Largest network answer accepted, bytes")
set(KQ_MAX_INFLATE_BYTES 67108864 CACHE STRING "Largest decompressed body accepted, bytes")
set(KQ_SESSION_KEY_MAX_MINUTES 1440 CACHE STRING "Cap on a peer's session-key lifetime, minutes")
set(KQ_CLOUD_URL "" CACHE STRING "Cloud service address (empty: cloud off)")
option(KQ_CLOUD_ENABLED "Cloud candidates on by default" ON)
option(KQ_USAGE_REPORT_ENABLED "Daily usage report on by default" ON)
set(KQ_DOWNLOAD_HOST "" CACHE STRING "Update and dictionary host, scheme://host[:port]")
set(KQ_STATS_HOST "" CACHE STRING "Usage report host, scheme://host[:port]")
set(KQ_FEEDBACK_URL "" CACHE STRING "Feedback page address")
option(KQ_REQUIRE_HTTPS "Refuse plain http except to loopback" ON)
set(KQ_UPDATE_SIGNING_KEY "" CACHE STRING "Update signing public key, 64 hex digits (empty: no install offered)")
find_program(KQ_XDG_OPEN xdg-open PATHS /usr/bin /bin NO_CACHE)
if(NOT KQ_XDG_OPEN)
  set(KQ_XDG_OPEN /usr/bin/xdg-open)
endif()
set(KQ_INSTALLER_COMMAND "${KQ_XDG_OPEN}" CACHE STRING
    "Program, by its absolute path, (and arguments) a downloaded package is handed to")
# Trees configured when the default was the bare name take the path now.
if(KQ_INSTALLER_COMMAND STREQUAL "xdg-open")
  set_property(CACHE KQ_INSTALLER_COMMAND PROPERTY VALUE "${KQ_XDG_OPEN}")
endif()
set(KQ_MAX_DOWNLOAD_BYTES 268435456 CACHE STRING "Largest download accepted, bytes")
set(KQ_NOTIFICATION_WAIT_SECS 3600 CACHE STRING "How long the about service waits for its notification, seconds")

function(kq_xml_escape text out_var)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

function(kq_xml_bool value out_var)
  if(value)
    set(${out_var} "<true/>" PARENT_SCOPE)
  else()
    set(${out_var} "<false/>" PARENT_SCOPE)
  endif()
endfunction()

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
#   [MAX_RESPONSE_BYTES n] [MAX_INFLATE_BYTES n] [SESSION_KEY_MAX_MINUTES n]
#   [CLOUD_URL u] [CLOUD_ENABLED b] [USAGE_REPORT_ENABLED b] [DOWNLOAD_HOST h] [STATS_HOST h]
#   [FEEDBACK_URL u] [REQUIRE_HTTPS b] [UPDATE_SIGNING_KEY hex] [MAX_DOWNLOAD_BYTES n]
#   [NOTIFICATION_WAIT_SECS n] [INSTALLER_COMMAND word...])
# Values left out come from the cache variables above.
function(kq_write_build_settings)
  set(values CLOUD_PUBLIC_KEY CLOUD_NONCE MAX_RESPONSE_BYTES MAX_INFLATE_BYTES SESSION_KEY_MAX_MINUTES
      CLOUD_URL CLOUD_ENABLED USAGE_REPORT_ENABLED DOWNLOAD_HOST STATS_HOST FEEDBACK_URL REQUIRE_HTTPS
      UPDATE_SIGNING_KEY MAX_DOWNLOAD_BYTES NOTIFICATION_WAIT_SECS)
  cmake_parse_arguments(S "" "OUTPUT;${values}" "INSTALLER_COMMAND" ${ARGN})
  if(NOT DEFINED S_INSTALLER_COMMAND)
    set(S_INSTALLER_COMMAND "${KQ_INSTALLER_COMMAND}")
  endif()
  foreach(v ${values})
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
  string(LENGTH "${S_CLOUD_URL}" urllen)
  if(NOT S_CLOUD_URL STREQUAL "" AND NOT S_CLOUD_URL MATCHES "^https?://[^/?#@ ]+$")
    message(FATAL_ERROR "KQ_CLOUD_URL is scheme://host[:port] (the client adds its path), not '${S_CLOUD_URL}'")
  endif()
  # A service is named by all three or by none: a part of it would send the
  # typed text nowhere, or to a host that cannot read it.
  if(NOT ((keylen EQUAL 0 AND noncelen EQUAL 0 AND urllen EQUAL 0) OR
          (NOT keylen EQUAL 0 AND NOT noncelen EQUAL 0 AND NOT urllen EQUAL 0)))
    message(FATAL_ERROR "KQ_CLOUD_URL, KQ_CLOUD_PUBLIC_KEY and KQ_CLOUD_NONCE are set together or not at all")
  endif()
  kq_pte_check_count(KQ_MAX_RESPONSE_BYTES "${S_MAX_RESPONSE_BYTES}" 4294967295)
  # The protocol never announces more than 256 MiB.
  kq_pte_check_count(KQ_MAX_INFLATE_BYTES "${S_MAX_INFLATE_BYTES}" 268435456)
  kq_pte_check_count(KQ_SESSION_KEY_MAX_MINUTES "${S_SESSION_KEY_MAX_MINUTES}" 65535)

  string(LENGTH "${S_UPDATE_SIGNING_KEY}" signlen)
  if(NOT (signlen EQUAL 0 OR (signlen EQUAL 64 AND S_UPDATE_SIGNING_KEY MATCHES "^[0-9A-Fa-f]+$")))
    message(FATAL_ERROR "KQ_UPDATE_SIGNING_KEY must be 64 hex digits (or empty)")
  endif()
  foreach(h S_DOWNLOAD_HOST S_STATS_HOST)
    if(NOT ${h} STREQUAL "" AND NOT ${h} MATCHES "^https?://[^/?#@ ]+$")
      message(FATAL_ERROR "download and statistics hosts are scheme://host[:port], not '${${h}}'")
    endif()
  endforeach()
  kq_pte_check_count(KQ_MAX_DOWNLOAD_BYTES "${S_MAX_DOWNLOAD_BYTES}" 68719476736)
  if(NOT S_NOTIFICATION_WAIT_SECS MATCHES "^[0-9]+$" OR S_NOTIFICATION_WAIT_SECS GREATER 604800)
    message(FATAL_ERROR "KQ_NOTIFICATION_WAIT_SECS must be 0 to 604800 seconds")
  endif()
  list(LENGTH S_INSTALLER_COMMAND ncommand)
  if(ncommand EQUAL 0)
    message(FATAL_ERROR "KQ_INSTALLER_COMMAND must name a program")
  endif()
  list(GET S_INSTALLER_COMMAND 0 installer)
  if(NOT IS_ABSOLUTE "${installer}")
    message(FATAL_ERROR "KQ_INSTALLER_COMMAND names its program by an absolute path, not '${installer}'")
  endif()

  kq_hex_to_base64("${S_UPDATE_SIGNING_KEY}" KQS_UPDATE_SIGNING_KEY)
  foreach(v CLOUD_URL DOWNLOAD_HOST STATS_HOST FEEDBACK_URL)
    kq_xml_escape("${S_${v}}" KQS_${v})
  endforeach()
  foreach(v CLOUD_ENABLED USAGE_REPORT_ENABLED REQUIRE_HTTPS)
    kq_xml_bool("${S_${v}}" KQS_${v})
  endforeach()
  set(KQS_INSTALLER_COMMAND "")
  foreach(word IN LISTS S_INSTALLER_COMMAND)
    kq_xml_escape("${word}" w)
    string(APPEND KQS_INSTALLER_COMMAND "<string>${w}</string>")
  endforeach()
  set(KQS_MAX_DOWNLOAD_BYTES "${S_MAX_DOWNLOAD_BYTES}")
  set(KQS_NOTIFICATION_WAIT_SECS "${S_NOTIFICATION_WAIT_SECS}")
  kq_hex_to_base64("${S_CLOUD_PUBLIC_KEY}" KQS_CLOUD_PUBLIC_KEY)
  set(KQS_CLOUD_NONCE "${S_CLOUD_NONCE}")
  set(KQS_MAX_RESPONSE_BYTES "${S_MAX_RESPONSE_BYTES}")
  set(KQS_MAX_INFLATE_BYTES "${S_MAX_INFLATE_BYTES}")
  set(KQS_SESSION_KEY_MAX_MINUTES "${S_SESSION_KEY_MAX_MINUTES}")
  # From the function's own folder: callers in other directory scopes do not
  # see variables set where this file was first included.
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../platform/settings/KQBuildSettings.plist.in ${S_OUTPUT} @ONLY)
endfunction()

kq_write_build_settings(OUTPUT ${CMAKE_BINARY_DIR}/share/kqinput/KQBuildSettings.plist)
