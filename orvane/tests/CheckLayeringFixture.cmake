# Runs the layering check on the fixture tree in layering/, whose one upward include is
# foundation/Node.cpp -> chart/Chart.h: the check must fail, name that include and no other.
#   cmake -DSCRIPT=<CheckLayering.cmake> -DFIXTURE=<layering folder> -P CheckLayeringFixture.cmake

cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${CMAKE_COMMAND} -DORVANE_DIR=${FIXTURE} -P ${SCRIPT}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0)
    message(FATAL_ERROR "the layering check passed a tree with an upward include:\n${output}")
endif()
set(expected "upward include in orvane: foundation/Node.cpp -> chart/Chart.h")
string(FIND "${output}" "${expected}" at)
if(at EQUAL -1)
    message(FATAL_ERROR "the layering check did not name the upward include \"${expected}\":\n${output}")
endif()
string(REGEX MATCHALL "upward include in orvane: [^\n]*" reported "${output}")
list(LENGTH reported count)
if(NOT count EQUAL 1)
    message(FATAL_ERROR "the layering check reported ${count} includes, the fixture has one:\n${output}")
endif()
