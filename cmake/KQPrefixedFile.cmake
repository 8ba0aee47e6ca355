# kq_write_prefixed(template output prefix): writes template with every
# @KQ_PREFIX@ replaced by prefix, in the form the output's kind reads:
#   .xml      the prefix XML-escaped (the IBus component)
#   .desktop  the prefix escaped for a double-quoted Exec argument, which
#             the template puts in quotes: Exec="@KQ_PREFIX@/bin/x"
# Included by the configure step (staging) and by the install script, so
# it uses nothing but its arguments.
include_guard(GLOBAL)

function(kq_write_prefixed template output prefix)
  # "/usr/" and "/usr" name one prefix; "/" gives "/bin/...".
  string(REGEX REPLACE "/+$" "" prefix "${prefix}")
  if(output MATCHES "\\.xml$")
    string(REPLACE "&" "&amp;" prefix "${prefix}")
    string(REPLACE "<" "&lt;" prefix "${prefix}")
    string(REPLACE ">" "&gt;" prefix "${prefix}")
  elseif(output MATCHES "\\.desktop$")
    # Inside the quotes \ " ` $ take a backslash; the key file then
    # doubles every backslash, and a field code's % is written %%.
    string(REPLACE "\\" "\\\\" prefix "${prefix}")
    string(REPLACE "\"" "\\\"" prefix "${prefix}")
    string(REPLACE "`" "\\`" prefix "${prefix}")
    string(REPLACE "$" "\\$" prefix "${prefix}")
    string(REPLACE "\\" "\\\\" prefix "${prefix}")
    string(REPLACE "%" "%%" prefix "${prefix}")
  else()
    message(FATAL_ERROR "kq_write_prefixed: no escaping known for ${output}")
  endif()
  file(READ "${template}" text)
  string(REPLACE "@KQ_PREFIX@" "${prefix}" text "${text}")
  # Written only when it changes, so what depends on it does not rebuild.
  if(EXISTS "${output}")
    file(READ "${output}" old)
    if(old STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE "${output}" "${text}")
endfunction()
