# lunotar_stable_qmlcache(<target>)
# Compiles the target's QML files through cmake/tools/qmlcachegen-stable, so
# that two builds of the same sources give the same C++ and so the same
# program (see the script for why qmlcachegen alone does not). Call it
# between creating the target and qt_add_qml_module(), which reads the
# property.
function(lunotar_stable_qmlcache target)
    get_target_property(real ${QT_CMAKE_EXPORT_NAMESPACE}::qmlcachegen LOCATION)
    set(LUNOTAR_QMLCACHEGEN_REAL ${real})
    set(wrapper ${CMAKE_BINARY_DIR}/tools/qmlcachegen-stable)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/tools/qmlcachegen-stable.in ${wrapper} @ONLY
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
            WORLD_READ WORLD_EXECUTE)
    set_target_properties(${target} PROPERTIES QT_QMLCACHEGEN_EXECUTABLE ${wrapper})
endfunction()
