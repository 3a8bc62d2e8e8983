# Test helpers shared by the suites under tests/.
#
# Labels name the test groups (ctest -L engine, -L viewmodel, ...). Tests that
# need a display get DISPLAY from scripts/test, which starts Xvfb; tests that
# only render use Qt's offscreen platform.

find_package(GTest REQUIRED)
include(GoogleTest)

# A private copy of the de_DE.UTF-8 locale, made with localedef, so the locale
# tests need no change to the system's locale configuration.
set(LUNOTAR_LOCALE_DIR ${CMAKE_BINARY_DIR}/locale)
find_program(LUNOTAR_LOCALEDEF localedef)
if(LUNOTAR_LOCALEDEF AND NOT EXISTS ${LUNOTAR_LOCALE_DIR}/de_DE.UTF-8)
    file(MAKE_DIRECTORY ${LUNOTAR_LOCALE_DIR})
    execute_process(
        COMMAND ${LUNOTAR_LOCALEDEF} -i de_DE -f UTF-8 ${LUNOTAR_LOCALE_DIR}/de_DE.UTF-8
        RESULT_VARIABLE lunotar_localedef_result OUTPUT_QUIET ERROR_QUIET)
    # localedef exits 1 for warnings; the locale is usable when its folder exists.
    if(NOT EXISTS ${LUNOTAR_LOCALE_DIR}/de_DE.UTF-8/LC_NUMERIC)
        message(FATAL_ERROR "localedef could not build de_DE.UTF-8 (package 'locales')")
    endif()
endif()

# lunotar_add_locale_tests(NAME <name> COMMAND <cmd...> LABELS <labels...> [ENVIRONMENT <vars...>])
# Registers the command twice: under the C locale and under de_DE.UTF-8, so
# that numbers shown to the user never pick up locale grouping or commas.
function(lunotar_add_locale_tests)
    cmake_parse_arguments(ARG "" "NAME" "COMMAND;LABELS;ENVIRONMENT" ${ARGN})
    foreach(locale C de_DE.UTF-8)
        set(test_name "${ARG_NAME}[${locale}]")
        add_test(NAME ${test_name} COMMAND ${ARG_COMMAND})
        set_tests_properties(${test_name} PROPERTIES
            LABELS "${ARG_LABELS}"
            ENVIRONMENT "LC_ALL=${locale};LANG=${locale};LOCPATH=${LUNOTAR_LOCALE_DIR};${ARG_ENVIRONMENT}")
    endforeach()
endfunction()
