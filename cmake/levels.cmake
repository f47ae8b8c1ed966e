# The one table of error levels (docs/levels.tsv) turned into what reads it:
#   cmake -DLEVELS=docs/levels.tsv -DMODE=header -DOUT=levels_table.h -P levels.cmake
#     the C++ table the host programs print their sentences from
#   cmake -DLEVELS=... -DMODE=manual -DTEMPLATE=docs/kolvex_txt.in -DOUT=KOLVEX.TXT -P levels.cmake
#     the DOS manual: the template with @LEVELS@ replaced by the levels'
#     DOS sentences, in code page 437 with CR LF line ends, no line over 78
#   cmake -DLEVELS=... -DMODE=readme -DREADME=README.md -P levels.cmake
#     fails unless the README holds the levels' table exactly as rendered
#     here (with -DOUT=FILE, the table is also written to FILE)
cmake_minimum_required(VERSION 3.25)

set(ManualWidth 78)

# Reads the table into LEVEL_ROWS, one list entry per row, the columns kept
# apart by the byte 01h and a semicolon written as the byte 02h, since a CMake
# list item cannot hold a semicolon.
function(read_levels path)
  file(READ "${path}" text)
  string(ASCII 1 fieldSep)
  string(ASCII 2 semicolon)
  string(REPLACE ";" "${semicolon}" text "${text}")
  string(REPLACE "\t" "${fieldSep}" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(rows "")
  foreach(line IN LISTS lines)
    if(line STREQUAL "" OR line MATCHES "^#")
      continue()
    endif()
    string(REPLACE "${fieldSep}" ";" fields "${line}")
    list(LENGTH fields n)
    if(NOT n EQUAL 5)
      message(FATAL_ERROR "${path}: a row needs 5 tab-separated columns: ${line}")
    endif()
    string(REPLACE ";" "${fieldSep}" row "${fields}")
    list(APPEND rows "${row}")
  endforeach()
  set(LEVEL_ROWS "${rows}" PARENT_SCOPE)
endfunction()

# The five columns of one row into ROW_LEVEL, ROW_PROGRAMS, ROW_CASE, ROW_HOST, ROW_DOS.
function(split_row row)
  string(ASCII 1 fieldSep)
  string(ASCII 2 semicolon)
  string(REPLACE "${fieldSep}" ";" fields "${row}")
  set(names LEVEL PROGRAMS CASE HOST DOS)
  foreach(i RANGE 4)
    list(GET fields ${i} value)
    list(GET names ${i} name)
    string(REPLACE "${semicolon}" "\\;" value "${value}")
    set(ROW_${name} "${value}" PARENT_SCOPE)
  endforeach()
endfunction()

function(c_string text out)
  string(REPLACE "\\;" ";" text "${text}")
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

# Words of text laid out in lines of at most `width` columns, the first after
# `first`, the rest after `indent`; the lines joined by LF.
function(wrap_text text first indent width out)
  string(REPLACE "\\;" ";" text "${text}")
  string(ASCII 2 semicolon)
  string(REPLACE ";" "${semicolon}" text "${text}")
  string(REPLACE " " ";" words "${text}")
  set(result "")
  set(line "${first}")
  set(lineHasWord FALSE)
  foreach(word IN LISTS words)
    if(lineHasWord)
      set(candidate "${line} ${word}")
    else()
      set(candidate "${line}${word}")
    endif()
    string(LENGTH "${candidate}" length)
    if(length GREATER width AND lineHasWord)
      string(APPEND result "${line}\n")
      set(line "${indent}${word}")
    else()
      set(line "${candidate}")
    endif()
    set(lineHasWord TRUE)
  endforeach()
  string(APPEND result "${line}")
  string(REPLACE "${semicolon}" ";" result "${result}")
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

function(programs_text programs out)
  if(programs STREQUAL "kolvex kolsnap")
    set(${out} "" PARENT_SCOPE)
  elseif(programs STREQUAL "kolvex")
    set(${out} "Kolvex only. " PARENT_SCOPE)
  elseif(programs STREQUAL "kolsnap")
    set(${out} "Kolsnap only. " PARENT_SCOPE)
  else()
    message(FATAL_ERROR "levels: unknown programs '${programs}'")
  endif()
endfunction()

read_levels("${LEVELS}")

if(MODE STREQUAL "header")
  set(body "")
  foreach(row IN LISTS LEVEL_ROWS)
    split_row("${row}")
    if(ROW_LEVEL STREQUAL "*")
      set(level -1)
    else()
      set(level ${ROW_LEVEL})
    endif()
    set(kolvex false)
    set(kolsnap false)
    if(ROW_PROGRAMS MATCHES "kolvex")
      set(kolvex true)
    endif()
    if(ROW_PROGRAMS MATCHES "kolsnap")
      set(kolsnap true)
    endif()
    set(cases "")
    if(ROW_CASE STREQUAL "-")
      set(ROW_CASE "")
    endif()
    if(ROW_HOST STREQUAL "-")
      set(ROW_HOST "")
    endif()
    if(ROW_DOS STREQUAL "-")
      set(ROW_DOS "")
    endif()
    c_string("${ROW_CASE}" whenText)
    c_string("${ROW_HOST}" hostText)
    c_string("${ROW_DOS}" dosText)
    string(APPEND body "    {${level}, ${kolvex}, ${kolsnap}, ${whenText},\n     ${hostText},\n     ${dosText}},\n")
  endforeach()
  file(WRITE "${OUT}.new" "// Made by cmake/levels.cmake from docs/levels.tsv: edit that table, not this file.
#pragma once

namespace host {

struct LevelMeaning {
    int level;  // -1: any other DOS error code
    bool kolvex, kolsnap;
    const char* when;  // \"\" for any case, else the case's name
    const char* host;  // \"\" when the host programs never end so
    const char* dos;   // \"\" when the DOS programs never end so
};

inline constexpr LevelMeaning LevelMeanings[] = {
${body}};

}  // namespace host
")
  # Unchanged contents keep the file's time, so nothing rebuilds for nothing.
  file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
  file(REMOVE "${OUT}.new")

elseif(MODE STREQUAL "manual")
  set(levels "")
  foreach(row IN LISTS LEVEL_ROWS)
    split_row("${row}")
    if(ROW_DOS STREQUAL "-")
      continue()
    endif()
    if(ROW_LEVEL STREQUAL "*")
      set(label "other")
    else()
      set(label "${ROW_LEVEL}")
    endif()
    string(LENGTH "${label}" n)
    math(EXPR pad "5 - ${n}")
    string(REPEAT " " ${pad} lead)
    programs_text("${ROW_PROGRAMS}" who)
    wrap_text("${who}${ROW_DOS}" "${lead}${label}  " "       " ${ManualWidth} entry)
    string(APPEND levels "${entry}\n")
  endforeach()
  string(REGEX REPLACE "\n$" "" levels "${levels}")
  file(READ "${TEMPLATE}" manual)
  string(REPLACE "@LEVELS@" "${levels}" manual "${manual}")
  # The few glyphs of code page 437 the manual uses, written in the template
  # as their Unicode characters.
  string(ASCII 247 almostEqual)
  string(REPLACE "≈" "${almostEqual}" manual "${manual}")
  # Anything else must be printable ASCII, the part every code page shares.
  string(REPLACE "${almostEqual}" "" plain "${manual}")
  string(REGEX MATCH "[^\n -~]" unmapped "${plain}")
  if(unmapped)
    message(FATAL_ERROR "${TEMPLATE}: a character without its code page 437 byte here: '${unmapped}'")
  endif()
  string(REPLACE "\r\n" "\n" manual "${manual}")
  string(REPLACE "\n" ";" lines "${manual}")
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    string(LENGTH "${line}" length)
    if(length GREATER ManualWidth)
      message(FATAL_ERROR "${TEMPLATE}: line ${number} is ${length} columns, over ${ManualWidth}: ${line}")
    endif()
    if(line MATCHES "\t")
      message(FATAL_ERROR "${TEMPLATE}: line ${number} has a tab")
    endif()
  endforeach()
  string(REPLACE "\n" "\r\n" manual "${manual}")
  file(WRITE "${OUT}" "${manual}")

elseif(MODE STREQUAL "readme")
  set(table "| level | program | Linux programs (on standard error) | DOS programs (KOLVEX.TXT) |\n|---|---|---|---|\n")
  foreach(row IN LISTS LEVEL_ROWS)
    split_row("${row}")
    string(REPLACE "\\;" ";" ROW_HOST "${ROW_HOST}")
    string(REPLACE "\\;" ";" ROW_DOS "${ROW_DOS}")
    set(label "${ROW_LEVEL}")
    if(label STREQUAL "*")
      set(label "other")
    endif()
    if(NOT ROW_CASE STREQUAL "-")
      string(APPEND label " (${ROW_CASE})")
    endif()
    string(REPLACE " " ", " who "${ROW_PROGRAMS}")
    string(APPEND table "| ${label} | ${who} | ${ROW_HOST} | ${ROW_DOS} |\n")
  endforeach()
  file(READ "${README}" readme)
  if(DEFINED OUT)
    file(WRITE "${OUT}" "${table}")
  endif()
  string(FIND "${readme}" "${table}" at)
  if(at LESS 0)
    message(FATAL_ERROR "README.md lacks the levels' table as docs/levels.tsv gives it: "
                        "cmake -DLEVELS=docs/levels.tsv -DMODE=readme -DREADME=README.md -DOUT=FILE "
                        "-P cmake/levels.cmake writes it to FILE")
  endif()
else()
  message(FATAL_ERROR "levels.cmake: MODE must be header, manual or readme")
endif()
