# Fails when the ThreadSanitizer suppressions name anything but a Qt library: a data race in the
# project's own code is mended, never hidden.
#
#   cmake -DFILE=<suppressions> -P CheckTsanSuppressions.cmake

file(STRINGS "${FILE}" lines)
set(failed FALSE)
foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*(#|$)")
        continue()
    endif()
    if(NOT line MATCHES "^(race|called_from_lib|signal|mutex|thread):libQt6[A-Za-z]+\\.so(\\.[0-9]+)*$")
        message(SEND_ERROR "${FILE}: not a Qt library: ${line}")
        set(failed TRUE)
    endif()
endforeach()
if(failed)
    message(FATAL_ERROR "ThreadSanitizer suppressions may name Qt's libraries only")
endif()
