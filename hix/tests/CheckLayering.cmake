# Keeps the generators below the link: hix/forth/ makes text from the model and asks the hardware
# interface only through its host (hix/forth/GeneratorHost.h), so it includes nothing of hix/link/.
#   cmake -DHIX_DIR=<source>/hix -P CheckLayering.cmake

if(NOT HIX_DIR)
    message(FATAL_ERROR "HIX_DIR is not set")
endif()

set(found "")
file(GLOB_RECURSE sources RELATIVE "${HIX_DIR}" "${HIX_DIR}/forth/*.h" "${HIX_DIR}/forth/*.cpp")
foreach(source IN LISTS sources)
    file(STRINGS "${HIX_DIR}/${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]hix/link/")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^[^\"<]*[\"<]hix/([^\">]*)[\">].*$" "\\1" target "${line}")
        list(APPEND found "${source} -> ${target}")
    endforeach()
endforeach()

foreach(entry IN LISTS found)
    message(SEND_ERROR "the generators include the link: ${entry}")
endforeach()
if(found)
    message(FATAL_ERROR "hix/forth/ may not include hix/link/")
endif()
