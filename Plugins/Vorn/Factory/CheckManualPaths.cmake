# Fails when the typeset manual breaks a path, or any other literal that Manual.ms sets in constant
# width, across two lines. groff warns of overfull lines but not of such a break (a hyphenation
# point in front of a path, a path cut at one of its own hyphens), so the text of the PDF is read
# back, line by line, and every literal that the PATH macro set must be found there whole.
#
#   cmake -DSOURCE=Manual.ms -DLIST=manual.paths -DPDF=manual.pdf -DPDFTOTEXT=pdftotext
#         -P CheckManualPaths.cmake
#
# LIST is written by the PATH macro while groff typesets SOURCE, one literal a line as written in
# the source. SOURCE may set constant width nowhere else, so no literal escapes the check.
foreach(variable SOURCE LIST PDF PDFTOTEXT)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "CheckManualPaths: ${variable} is not set")
    endif()
endforeach()

# Occurrences of needle in haystack.
function(count_occurrences haystack needle result)
    set(count 0)
    string(LENGTH "${needle}" length)
    while(length GREATER 0)
        string(FIND "${haystack}" "${needle}" at)
        if(at EQUAL -1)
            break()
        endif()
        math(EXPR count "${count} + 1")
        math(EXPR next "${at} + ${length}")
        string(SUBSTRING "${haystack}" ${next} -1 haystack)
    endwhile()
    set(${result} ${count} PARENT_SCOPE)
endfunction()

file(READ "${SOURCE}" source)
string(REGEX MATCHALL "\\\\f(\\[C[^]]*\\]|\\(C.|C)|\n\\.ft C" fonts "${source}")
list(LENGTH fonts fontCount)
if(NOT fontCount EQUAL 1)
    message(FATAL_ERROR "CheckManualPaths: ${SOURCE} sets constant width outside the PATH macro "
                        "(${fontCount} places, 1 allowed): set paths and literals with .PATH")
endif()

file(STRINGS "${LIST}" written)
if(NOT written)
    message(FATAL_ERROR "CheckManualPaths: ${LIST} lists no paths: groff did not write it (run with -U)")
endif()

# Each literal as the PDF shows it: the escapes it may hold, turned into their characters.
set(literals)
foreach(entry IN LISTS written)
    string(REPLACE "\\(ti" "~" entry "${entry}")
    string(REPLACE "\\[ti]" "~" entry "${entry}")
    string(REPLACE "\\~" " " entry "${entry}")
    string(REPLACE "\\-" "-" entry "${entry}")
    string(REPLACE "\\e" "\\" entry "${entry}")
    string(REPLACE "\\&" "" entry "${entry}")
    string(REPLACE "\\%" "" entry "${entry}")
    string(REGEX REPLACE "^\"(.*)\"$" "\\1" entry "${entry}")
    list(APPEND literals "${entry}")
endforeach()

execute_process(COMMAND "${PDFTOTEXT}" -layout -enc UTF-8 "${PDF}" -
                OUTPUT_VARIABLE text RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "CheckManualPaths: ${PDFTOTEXT} failed on ${PDF}: ${errors}")
endif()
# A typographic minus back to a hyphen; justified lines spread their blanks, so runs of blanks
# count as one. Line ends stay: a literal broken across them is not found.
string(REPLACE "−" "-" text "${text}")
string(REGEX REPLACE "[ \t]+" " " text "${text}")

set(broken)
set(distinct ${literals})
list(REMOVE_DUPLICATES distinct)
foreach(literal IN LISTS distinct)
    # A literal is also found inside the longer ones that contain it.
    set(expected 0)
    foreach(other IN LISTS literals)
        count_occurrences("${other}" "${literal}" inside)
        math(EXPR expected "${expected} + ${inside}")
    endforeach()
    count_occurrences("${text}" "${literal}" found)
    if(found LESS expected)
        list(APPEND broken "${literal} (set ${expected} times, found whole ${found} times)")
    endif()
endforeach()

if(broken)
    list(JOIN broken "\n  " lines)
    message(FATAL_ERROR "CheckManualPaths: the typeset manual breaks these across lines:\n  ${lines}")
endif()
list(LENGTH literals literalCount)
message(STATUS "CheckManualPaths: ${literalCount} paths and literals, none broken")
