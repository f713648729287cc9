# cmake -DLIST_FILE=fuzz/CMakeLists.txt -DGATHERED="a;b" -P CheckFuzzTargets.cmake
# Fails unless the targets gathered by fuzz_all are exactly those whose lines scripts/fuzz reads
# from the list file ("lumo_add_fuzz_target(name " at the start of a line).
file(STRINGS ${LIST_FILE} lines REGEX "^lumo_add_fuzz_target\\([a-z0-9_]+ ")
set(listed "")
foreach(line IN LISTS lines)
    string(REGEX REPLACE "^lumo_add_fuzz_target\\(([a-z0-9_]+) .*" "\\1" name "${line}")
    list(APPEND listed ${name})
endforeach()
set(missing ${listed})
list(REMOVE_ITEM missing ${GATHERED})
set(unlisted ${GATHERED})
list(REMOVE_ITEM unlisted ${listed})
list(LENGTH listed nListed)
list(LENGTH GATHERED nGathered)
if(missing OR unlisted OR NOT nListed EQUAL nGathered)
    message(FATAL_ERROR "fuzz_all gathers ${nGathered} targets, the file lists ${nListed}; "
        "not gathered: ${missing}; not found by scripts/fuzz: ${unlisted}")
endif()
message(STATUS "fuzz_all gathers all ${nListed} targets")
