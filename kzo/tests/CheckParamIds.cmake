# Keeps parameter ids named: outside the tests, kzo/, hix/ and yod/ give no parameter id as a
# number in a property or parameter call, a generator rule or a {kItemParam, ...} row, nor compare
# an id with a number or switch on one with a numbered case. The names live in
# kzo/model/ItemParams.h, where the kinds tables test checks each against the palette.
#   cmake -DSOURCE_DIR=<source> -P CheckParamIds.cmake

cmake_policy(SET CMP0057 NEW)

if(NOT SOURCE_DIR)
    message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

set(number "[ \t]*[1-9][0-9]*[ \t]*[,)]")
set(patterns
    # GetProperty(104, ...), GetPropertyValue<double>(104), SetParamInfo(1, ...)
    "[A-Za-z_0-9]*(Propert|Param)[A-Za-z_0-9]*(<[^<>()]*>)?\\(${number}"
    # the calls whose id is the second argument
    "(ReadParam|GetSubPropertyValue|SendParamNotify)(<[^<>()]*>)?\\([^,()]*,${number}"
    # rule.Apply(100, ...), rule.Row(100, ...)
    "rule\\.[A-Za-z]+\\(${number}"
    # {kItemParam, 106, ...}
    "\\{[ \t]*kItemParam[ \t]*,${number}"
)

# A comparison of an id with a number: nID == 104, param.m_nID != 113, nCompositeID >= 120. The
# ids lie from 100 on; the common 1 to 3 and -1 (no composite) pass.
set(id "(^|[^A-Za-z_0-9])(nID|m_nID|nParamID|nCompositeID|nPropertyID)")
set(comparison "${id}[ \t]*(==|!=|<=|>=|<|>)[ \t]*[1-9][0-9][0-9]+([^0-9.]|$)")
# A numbered case of 100 and more: a switch on an id (the smaller cases are values or kinds).
set(numbered_case "(^|[^A-Za-z_0-9])case[ \t]+[1-9][0-9][0-9]+[ \t]*:")
# kzo sources whose comparisons and cases still give ids as numbers; a source leaves the list
# once they are named, and the check keeps it so.
set(unnamed_comparisons
    kzo/blocks/FurtherPIControllers.cpp
    kzo/blocks/KyvMotrakItem.cpp
    kzo/blocks/LmqPLLItem.cpp
    kzo/blocks/LockinBlocks.cpp
    kzo/blocks/PreAmplifierItems.cpp
    kzo/blocks/ScanProcessor.cpp
    kzo/blocks/SmallSignalBlocks.cpp
    kzo/blocks/SweepContextBlock.cpp
    kzo/items/ExternalCmdReceiverItem.cpp
    kzo/items/ScanAreaWindowItem.cpp
    kzo/items/ScanSettingsItem.cpp
)
set(unnamed_cases
    kzo/blocks/BasicSignalBlocks.cpp
    kzo/blocks/KyvMotrakItem.cpp
    kzo/blocks/LmqPLLItem.cpp
    kzo/blocks/PreAmplifierItems.cpp
    kzo/blocks/ScanProcessor.cpp
    kzo/blocks/SweepContextBlock.cpp
    kzo/items/DriftSettingsItem.cpp
    kzo/items/ScanAreaWindowItem.cpp
    kzo/model/KzoItemParams.cpp
)
# kzo sources whose numbered cases switch on pin types or shared-list ids, not parameter ids.
set(other_cases
    kzo/model/KzoParam.cpp
    kzo/model/KzoPin.cpp
    kzo/model/KzoUtility.cpp
)

set(failed FALSE)
foreach(folder kzo hix yod)
    file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
    foreach(source IN LISTS sources)
        if(source MATCHES "/tests/")
            continue()
        endif()
        set(source_patterns ${patterns})
        if(NOT source IN_LIST unnamed_comparisons)
            list(APPEND source_patterns "${comparison}")
        endif()
        if(NOT source IN_LIST unnamed_cases AND NOT source IN_LIST other_cases)
            list(APPEND source_patterns "${numbered_case}")
        endif()
        foreach(pattern IN LISTS source_patterns)
            file(STRINGS "${SOURCE_DIR}/${source}" lines REGEX "${pattern}")
            foreach(line IN LISTS lines)
                string(STRIP "${line}" line)
                if(line MATCHES "^//")
                    continue()
                endif()
                message(SEND_ERROR "numeric parameter id in ${source}: ${line}")
                set(failed TRUE)
            endforeach()
        endforeach()
    endforeach()
endforeach()
if(failed)
    message(FATAL_ERROR "name the ids in kzo/model/ItemParams.h")
endif()
