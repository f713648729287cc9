# Runs CheckParamIds.cmake on a small tree of its own: every line to be found is reported once, no
# line to be passed is (named ids, the common ids, numbers that are no id, comments), and the
# tests' folders are not read. The lines hold no semicolon: CMake lists split there.
#   cmake -DCHECK=<CheckParamIds.cmake> -DWORK_DIR=<build folder> -P CheckParamIdsSelfTest.cmake

cmake_minimum_required(VERSION 3.25)

if(NOT CHECK OR NOT WORK_DIR)
    message(FATAL_ERROR "give -DCHECK=<CheckParamIds.cmake> -DWORK_DIR=<folder>")
endif()
# Shards and repeated runs side by side each get a tree of their own.
string(RANDOM LENGTH 12 suffix)
set(tree "${WORK_DIR}/param-ids-${suffix}")
file(REMOVE_RECURSE "${tree}")

set(found_lines
    "    case 104:"
    "    case 113: case 115:"
    "    if (nID == 104)"
    "    if (param.m_nID != 113 && bReady)"
    "    const bool bBound = nCompositeID >= 120"
    "    if (nParamID<100)"
    "    return pItem->GetProperty(104, param)"
    "    rule.Apply(100, value)"
    "    {kItemParam, 106, L\"word\"},"
)
set(passed_lines
    "    case 1:"
    "    case kItemBias:"
    "    case KzoParams::Bias::kBias:"
    "    if (nCompositeID == -1 && nID == KzoParams::Bias::kBias)"
    "    if (nID == 2 || m_nID == 3)"
    "    if (dScaled >= 2147483647.0)"
    "    if (nIDCount == 104)"
    "    if (nValue == 104)"
    "    if (nID == 1000000.0)"
    "    // case 104: named in a comment stays text"
)

string(JOIN "\n" found_text ${found_lines})
string(JOIN "\n" passed_text ${passed_lines})
file(WRITE "${tree}/hix/forth/Found.cpp" "${found_text}\n")
file(WRITE "${tree}/yod/Passed.cpp" "${passed_text}\n")
file(WRITE "${tree}/kzo/tests/InATest.cpp" "${found_text}\n")

execute_process(COMMAND "${CMAKE_COMMAND}" -DSOURCE_DIR=${tree} -P "${CHECK}"
                RESULT_VARIABLE result ERROR_VARIABLE errors OUTPUT_QUIET)
file(REMOVE_RECURSE "${tree}")
# CMake wraps long messages: compare with every run of white space as one blank.
string(REGEX REPLACE "[ \t\r\n]+" " " errors "${errors}")

set(failed FALSE)
if(result EQUAL 0)
    message(SEND_ERROR "the check passed a tree with numeric ids")
    set(failed TRUE)
endif()
foreach(line IN LISTS found_lines)
    string(STRIP "${line}" line)
    string(REGEX REPLACE "[ \t]+" " " line "${line}")
    string(FIND "${errors}" "numeric parameter id in hix/forth/Found.cpp: ${line}" at)
    if(at EQUAL -1)
        message(SEND_ERROR "not found: ${line}")
        set(failed TRUE)
    endif()
endforeach()
string(REGEX MATCHALL "numeric parameter id in " reports "${errors}")
list(LENGTH reports reported)
list(LENGTH found_lines expected)
if(NOT reported EQUAL expected)
    message(SEND_ERROR "${reported} reports for ${expected} marked lines:\n${errors}")
    set(failed TRUE)
endif()
if(failed)
    message(FATAL_ERROR "the parameter id check misses or over-reaches")
endif()
