# Fails when a shared library other than libPlatform defines a platform:: symbol of its own, which
# happens when the platform code is linked into it statically: its process-wide state (loggers,
# test hooks, generators) would then exist once per library instead of once per process.
# Weak and unique symbols (inline functions, templates, their static locals) are left alone: the
# dynamic linker merges those into one copy.
#
#   cmake -DNM=<nm> -P CheckPlatformDefinedOnce.cmake <library>...

set(failed FALSE)
math(EXPR last "${CMAKE_ARGC} - 1")
set(first 0)
foreach(i RANGE ${last})
    if(CMAKE_ARGV${i} MATCHES "CheckPlatformDefinedOnce\\.cmake$")
        math(EXPR first "${i} + 1")
    endif()
endforeach()
foreach(i RANGE ${first} ${last})
    set(library ${CMAKE_ARGV${i}})
    execute_process(COMMAND ${NM} -D --defined-only -C ${library}
        OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(SEND_ERROR "${NM} failed on ${library}")
        set(failed TRUE)
        continue()
    endif()
    string(REPLACE "\n" ";" lines "${symbols}")
    foreach(line IN LISTS lines)
        if(line MATCHES "^[0-9a-f]+ [TDBR] (([A-Za-z -]+ (for|to) )?platform::.*)$")
            message(SEND_ERROR "${library} defines ${CMAKE_MATCH_1}")
            set(failed TRUE)
        endif()
    endforeach()
endforeach()
if(failed)
    message(FATAL_ERROR "Link Platform as the shared library it is; never compile its sources into another library")
endif()
