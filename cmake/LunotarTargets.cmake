# lunotar_qt_free(<target>...)
# For targets that use no Qt (the engine, the random source, the command line
# program, their tests and benchmarks): Qt's code generators are switched on
# project-wide by qt_standard_project_setup(), and would otherwise scan these
# sources and add their steps to the build.
function(lunotar_qt_free)
    set_target_properties(${ARGN} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
endfunction()
