# Fails when one chart library defines a symbol in the engine namespaces of the other: both build
# the same engine sources, each in namespaces of its own, and a program that loads both (Lumo
# does) must find each class once.
#
#   cmake -DNM=<nm> -P CheckChartEngineNamespaces.cmake <Tracel library> <Kurvix library>

math(EXPR last "${CMAKE_ARGC} - 1")
set(first 0)
foreach(i RANGE ${last})
    if(CMAKE_ARGV${i} MATCHES "CheckChartEngineNamespaces\\.cmake$")
        math(EXPR first "${i} + 1")
    endif()
endforeach()
math(EXPR second "${first} + 1")
if(NOT second EQUAL last)
    message(FATAL_ERROR "Usage: cmake -DNM=<nm> -P CheckChartEngineNamespaces.cmake <Tracel> <Kurvix>")
endif()

set(failed FALSE)
# check(library forbidden-namespace...)
function(check library)
    execute_process(COMMAND ${NM} -D --defined-only -C ${library}
        OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(SEND_ERROR "${NM} failed on ${library}")
        set(failed TRUE PARENT_SCOPE)
        return()
    endif()
    string(REPLACE "\n" ";" lines "${symbols}")
    set(found 0)
    foreach(line IN LISTS lines)
        foreach(namespace IN LISTS ARGN)
            # The namespace as a whole name: NChart::, not NTracelChart::.
            if(line MATCHES "^[0-9a-f]+ [A-Za-z] (.*[^A-Za-z0-9_])?${namespace}::")
                if(found LESS 20)
                    message(SEND_ERROR "${library} defines a symbol in ${namespace}: ${line}")
                endif()
                math(EXPR found "${found} + 1")
                set(failed TRUE PARENT_SCOPE)
                break()
            endif()
        endforeach()
    endforeach()
    if(found GREATER 20)
        message(SEND_ERROR "${library}: ${found} such symbols in all")
    endif()
endfunction()

check(${CMAKE_ARGV${first}} NChart NClassBase)
check(${CMAKE_ARGV${second}} NTracelChart NTracelClassBase)
if(failed)
    message(FATAL_ERROR "Each chart library builds the engine in its own namespaces (its generated ChartEngineConfig.h)")
endif()
