# Keeps parameter ids named: outside the tests, kzo/, hix/ and yod/ give no parameter id as a
# number in a property or parameter call, a generator rule or a {kItemParam, ...} row. The names
# live in kzo/model/ItemParams.h, where the kinds tables test checks each against the palette.
#   cmake -DSOURCE_DIR=<source> -P CheckParamIds.cmake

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

set(failed FALSE)
foreach(folder kzo hix yod)
    file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
    foreach(source IN LISTS sources)
        if(source MATCHES "/tests/")
            continue()
        endif()
        foreach(pattern IN LISTS patterns)
            file(STRINGS "${SOURCE_DIR}/${source}" lines REGEX "${pattern}")
            foreach(line IN LISTS lines)
                string(STRIP "${line}" line)
                message(SEND_ERROR "numeric parameter id in ${source}: ${line}")
                set(failed TRUE)
            endforeach()
        endforeach()
    endforeach()
endforeach()
if(failed)
    message(FATAL_ERROR "name the ids in kzo/model/ItemParams.h")
endif()
