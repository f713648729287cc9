# Keeps the layers of Kzo: kzo/model/ includes nothing of kzo/blocks/ or kzo/items/, and
# kzo/blocks/ nothing of kzo/items/. Only the kinds table at the top (kzo/KzoKinds.cpp) names the
# classes of every layer. The includes listed below are the ones still to be moved behind a seam;
# the list may only shrink: any other upward include fails the check. Those left: the hardware
# item's activation hooks get the activate item as a CExcite*, which these blocks use as more
# than a pointer (hand it on as a model item, or read its table).
#   cmake -DKZO_DIR=<source>/kzo -P CheckLayering.cmake

set(kzo_layering_known
    "blocks/HWItem.cpp -> items/Excite.h"
    "blocks/LmqHWWatcher.cpp -> items/Excite.h"
    "blocks/PreAmplifierItems.cpp -> items/Excite.h"
    "blocks/ScanProcessor.cpp -> items/Excite.h"
)

if(NOT KZO_DIR)
    message(FATAL_ERROR "KZO_DIR is not set")
endif()

set(found "")
foreach(rule "model:blocks|items" "blocks:items")
    string(REPLACE ":" ";" parts "${rule}")
    list(GET parts 0 layer)
    list(GET parts 1 above)
    file(GLOB_RECURSE sources RELATIVE "${KZO_DIR}" "${KZO_DIR}/${layer}/*.h" "${KZO_DIR}/${layer}/*.cpp")
    foreach(source IN LISTS sources)
        file(STRINGS "${KZO_DIR}/${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]kzo/(${above})/")
        foreach(line IN LISTS lines)
            string(REGEX REPLACE "^[^\"<]*[\"<]kzo/([^\">]*)[\">].*$" "\\1" target "${line}")
            list(APPEND found "${source} -> ${target}")
        endforeach()
    endforeach()
endforeach()

set(failed FALSE)
foreach(entry IN LISTS found)
    list(FIND kzo_layering_known "${entry}" index)
    if(index EQUAL -1)
        message(SEND_ERROR "upward include in kzo: ${entry}")
        set(failed TRUE)
    endif()
endforeach()
foreach(entry IN LISTS kzo_layering_known)
    list(FIND found "${entry}" index)
    if(index EQUAL -1)
        message(STATUS "gone, strike it from the list: ${entry}")
    endif()
endforeach()
if(failed)
    message(FATAL_ERROR "kzo/model/ may include only kzo/model/, kzo/blocks/ nothing of kzo/items/")
endif()
