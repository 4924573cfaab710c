# qmllint over every QML file of the interface, as a test of the `ui` label. A property that a
# type does not declare, an unqualified name, an unresolved type or a missing required property
# fails it. Our module's types come from the QML output folder, where the build puts its qmldir
# and type information. Failing imports only inform: Debian's Qt5Compat lacks a types file
# that its qmldir names, and a type that cannot be resolved fails the type check anyway.
# Qt 6.8's qmllint names the property, type and alias checks anew, and fails on warnings only
# when told how many it may pass; its help says which options this one takes.
get_target_property(VL_QMLLINT Qt6::qmllint LOCATION)
execute_process(COMMAND ${VL_QMLLINT} --help OUTPUT_VARIABLE VL_QMLLINT_HELP ERROR_QUIET)
if(VL_QMLLINT_HELP MATCHES "--missing-property")
  set(VL_QMLLINT_CHECKS --missing-property warning --unqualified warning --unresolved-type warning
      --required warning --unresolved-alias warning)
else()
  set(VL_QMLLINT_CHECKS --property warning --unqualified warning --type warning --required warning
      --alias warning)
endif()
if(VL_QMLLINT_HELP MATCHES "--max-warnings")
  list(APPEND VL_QMLLINT_CHECKS --max-warnings 0)
endif()
file(GLOB_RECURSE VL_UI_LINT_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/app/ui/*.qml)
add_test(NAME qmllint
  COMMAND $<TARGET_FILE:Qt6::qmllint>
    ${VL_QMLLINT_CHECKS} --import info -I ${QT_QML_OUTPUT_DIRECTORY} ${VL_UI_LINT_FILES}
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
set_tests_properties(qmllint PROPERTIES LABELS ui)
