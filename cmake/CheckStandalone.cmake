# Checks that every source compiles on its own, as it must when LUMO_UNITY is off: each source of
# the build folder's compile_commands.json whose object the build did not make is parsed once more
# by itself with -fsyntax-only (parsing and template instantiation, no code), through a generated
# Ninja file so that the sources are checked in parallel. The build folder must be configured with
# -DLUMO_UNITY=OFF, so that its compile commands name the sources themselves; it need not be built.
# A source is parsed with its own command, the folder's precompiled header included: that header
# is in every configuration, and what the check guards is that no source relies on another source
# of its batch. Parsing costs about 60 % of compiling the source with an empty compiler cache, and
# CI's cache is empty.
#
#   cmake -DBUILD_DIR=build-ci/standalone -DJOBS=2 [-DEXCLUDE=<regex>] [-DONLY=<regex>] -P cmake/CheckStandalone.cmake
#
# EXCLUDE: sources whose path matches are left out (those that no build ever batches).
# ONLY: only sources whose path matches are checked (one folder after a change there).

cmake_minimum_required(VERSION 3.25)

if(NOT BUILD_DIR)
    message(FATAL_ERROR "CheckStandalone: give -DBUILD_DIR=<build folder>")
endif()
if(NOT JOBS)
    cmake_host_system_information(RESULT JOBS QUERY NUMBER_OF_LOGICAL_CORES)
endif()
get_filename_component(BUILD_DIR "${BUILD_DIR}" ABSOLUTE)
file(READ "${BUILD_DIR}/compile_commands.json" commands)
string(JSON count LENGTH "${commands}")

set(check_dir "${BUILD_DIR}/standalone-check")
file(MAKE_DIRECTORY "${check_dir}")
# The depfile makes a second run check again the sources whose headers changed since.
set(ninja "rule check\n  command = $cmd -MD -MT $out -MF $out.d && touch $out\n")
string(APPEND ninja "  depfile = $out.d\n  deps = gcc\n  description = standalone $in\n\n")
set(seen "")
set(checked 0)
math(EXPR last "${count} - 1")
foreach(index RANGE ${last})
    string(JSON file GET "${commands}" ${index} file)
    string(JSON directory GET "${commands}" ${index} directory)
    string(JSON command GET "${commands}" ${index} command)
    if(file IN_LIST seen OR file MATCHES "\\.unity/batch[0-9]+\\.cpp$")
        continue()
    endif()
    if(EXCLUDE AND file MATCHES "${EXCLUDE}")
        continue()
    endif()
    if(ONLY AND NOT file MATCHES "${ONLY}")
        continue()
    endif()
    # Generated sources (Qt's moc output) exist only where their target was built.
    string(FIND "${file}" "${BUILD_DIR}/" generated)
    if(generated EQUAL 0)
        continue()
    endif()
    list(APPEND seen "${file}")
    if(NOT command MATCHES " -o ([^ ]+) -c ")
        message(FATAL_ERROR "CheckStandalone: no object in: ${command}")
    endif()
    set(object_arg "${CMAKE_MATCH_1}")
    set(object "${object_arg}")
    if(NOT IS_ABSOLUTE "${object}")
        set(object "${directory}/${object}")
    endif()
    if(EXISTS "${object}")
        continue()   # the build compiled it on its own already
    endif()
    string(MAKE_C_IDENTIFIER "${file}" stamp)
    string(REPLACE " -o ${object_arg} -c " " -fsyntax-only " command "${command}")
    string(REPLACE "$" "$$" command "${command}")
    math(EXPR checked "${checked} + 1")
    # Absolute: the command runs in the compile folder.
    string(APPEND ninja "build ${check_dir}/${stamp}.ok: check ${file}\n  cmd = cd ${directory} && ${command}\n")
endforeach()
file(WRITE "${check_dir}/build.ninja" "${ninja}")
# The precompiled headers the commands include, made by the build folder itself if it has not yet
# made them all (a build of only some targets needs only some).
if(commands MATCHES "cmake_pch\\.hxx")
    execute_process(COMMAND ${CMAKE_COMMAND} --build "${BUILD_DIR}" --target lumo-pch -j ${JOBS} RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "CheckStandalone: the precompiled headers of ${BUILD_DIR} do not build")
    endif()
endif()
message(STATUS "CheckStandalone: ${checked} sources not built by ${BUILD_DIR}")
execute_process(COMMAND ninja -C "${check_dir}" -j ${JOBS} -k 0 RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "CheckStandalone: a source does not compile on its own (see above)")
endif()
