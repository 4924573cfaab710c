# qmllint over every QML file of the interface, as a test of the `ui` label. A property that a
# type does not declare, an unqualified name, an unresolved type or a missing required property
# fails it. Our module's types come from the QML output folder, where the build puts its qmldir
# and type information. Failing imports only inform: Debian's Qt5Compat lacks a types file
# that its qmldir names, and a type that cannot be resolved fails the type check anyway.
file(GLOB_RECURSE VL_UI_LINT_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/app/ui/*.qml)
add_test(NAME qmllint
  COMMAND $<TARGET_FILE:Qt6::qmllint>
    --property warning --unqualified warning --type warning --required warning --alias warning
    --import info -I ${QT_QML_OUTPUT_DIRECTORY} ${VL_UI_LINT_FILES}
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
set_tests_properties(qmllint PROPERTIES LABELS ui)
