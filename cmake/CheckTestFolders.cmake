# Keeps test programs from leaving files behind. Each program runs in an empty folder of its
# own; MODE=setup empties those folders and notes what the programs' folder holds, MODE=cleanup
# fails when a run folder holds anything or the programs' folder holds something it did not.
#
#   cmake -DMODE=setup|cleanup -DPROGRAM_DIR=<dir> -DRUN_DIRS=<dir|dir...> -P CheckTestFolders.cmake

string(REPLACE "|" ";" RUN_DIRS "${RUN_DIRS}")
cmake_minimum_required(VERSION 3.25)

set(snapshot "${PROGRAM_DIR}/.test-folder-contents")
if(MODE STREQUAL "setup")
    foreach(dir IN LISTS RUN_DIRS)
        file(REMOVE_RECURSE "${dir}")
        file(MAKE_DIRECTORY "${dir}")
    endforeach()
    file(GLOB entries RELATIVE "${PROGRAM_DIR}" "${PROGRAM_DIR}/*")
    list(APPEND entries .test-folder-contents)
    list(REMOVE_DUPLICATES entries)
    list(SORT entries)
    file(WRITE "${snapshot}" "${entries}")
    return()
endif()

set(failed FALSE)
foreach(dir IN LISTS RUN_DIRS)
    file(GLOB_RECURSE left LIST_DIRECTORIES true "${dir}/*")
    if(left)
        message(SEND_ERROR "A test left in its run folder ${dir}: ${left}")
        set(failed TRUE)
    endif()
endforeach()
if(EXISTS "${snapshot}")
    file(READ "${snapshot}" before)
    file(GLOB entries RELATIVE "${PROGRAM_DIR}" "${PROGRAM_DIR}/*")
    foreach(entry IN LISTS entries)
        if(NOT entry IN_LIST before)
            message(SEND_ERROR "A test left beside the programs in ${PROGRAM_DIR}: ${entry}")
            set(failed TRUE)
        endif()
    endforeach()
endif()
if(failed)
    message(FATAL_ERROR "Test programs left files behind")
endif()
