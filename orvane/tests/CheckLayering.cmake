# Keeps the layers of Orvane. Its sources live in folders, lowest first in the list below; a file
# includes "orvane/<folder>/..." only of its own folder or a lower one. Folders on one line (joined
# by "|") are siblings: neither includes the other. No source or header sits at the top of orvane/,
# and every folder there but tests/ is a layer. Upward calls go through interfaces of the lower
# folder (frames/FrameServices.h, pagegraph/GraphFrameHost.h, ...), never through an include.
# The list of known exceptions is empty and stays so: a new upward include is moved behind a seam.
#   cmake -DORVANE_DIR=<source>/orvane -P CheckLayering.cmake

cmake_minimum_required(VERSION 3.25)

set(orvane_layers
    foundation
    controls
    frames
    chart
    image
    pagegraph
    graphframe
    "realtime|analysis"
)
set(orvane_layering_known "")

if(NOT ORVANE_DIR)
    message(FATAL_ERROR "ORVANE_DIR is not set")
endif()

# The level of every folder, from 0.
set(level 0)
set(folders "")
foreach(entry IN LISTS orvane_layers)
    string(REPLACE "|" ";" siblings "${entry}")
    foreach(folder IN LISTS siblings)
        set(level_of_${folder} ${level})
        list(APPEND folders ${folder})
    endforeach()
    math(EXPR level "${level} + 1")
endforeach()

set(failed FALSE)
set(source_pattern "\\.(h|hpp|cpp|cc|cxx|inl)$")

file(GLOB top RELATIVE "${ORVANE_DIR}" "${ORVANE_DIR}/*")
foreach(entry IN LISTS top)
    if(IS_DIRECTORY "${ORVANE_DIR}/${entry}")
        if(NOT entry STREQUAL "tests" AND NOT entry IN_LIST folders)
            message(SEND_ERROR "orvane/${entry}/ is no layer: give it its place in the list")
            set(failed TRUE)
        endif()
    elseif(entry MATCHES "${source_pattern}")
        message(SEND_ERROR "source at the top of orvane/: ${entry}")
        set(failed TRUE)
    endif()
endforeach()

set(found "")
foreach(folder IN LISTS folders)
    file(GLOB_RECURSE sources RELATIVE "${ORVANE_DIR}" "${ORVANE_DIR}/${folder}/*")
    list(FILTER sources INCLUDE REGEX "${source_pattern}")
    foreach(source IN LISTS sources)
        file(STRINGS "${ORVANE_DIR}/${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]orvane/")
        foreach(line IN LISTS lines)
            string(REGEX REPLACE "^[^\"<]*[\"<]orvane/([^\">]*)[\">].*$" "\\1" target "${line}")
            string(REGEX MATCH "^[^/]*" target_folder "${target}")
            if(target_folder STREQUAL folder)
                continue()
            endif()
            # A header at the top, of tests/ or of a folder that is no layer is as wrong as one above.
            if(NOT target STREQUAL target_folder AND DEFINED level_of_${target_folder}
               AND level_of_${target_folder} LESS level_of_${folder})
                continue()
            endif()
            list(APPEND found "${source} -> ${target}")
        endforeach()
    endforeach()
endforeach()

foreach(entry IN LISTS found)
    list(FIND orvane_layering_known "${entry}" index)
    if(index EQUAL -1)
        message(SEND_ERROR "upward include in orvane: ${entry}")
        set(failed TRUE)
    endif()
endforeach()
foreach(entry IN LISTS orvane_layering_known)
    list(FIND found "${entry}" index)
    if(index EQUAL -1)
        message(STATUS "gone, strike it from the list: ${entry}")
    endif()
endforeach()
if(failed)
    string(REPLACE ";" " < " order "${orvane_layers}")
    message(FATAL_ERROR "orvane/ folders include only their own and lower folders: ${order}")
endif()
