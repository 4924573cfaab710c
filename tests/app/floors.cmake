# The check that no file of app/ includes a header of a floor above its own (label app), and
# the same check over a small tree that breaks the rules, which it must name.
add_test(NAME app_floors
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -P ${CMAKE_CURRENT_LIST_DIR}/floors_check.cmake)
add_test(NAME app_floors_names_faults
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_CURRENT_LIST_DIR}/floors_fixture -P ${CMAKE_CURRENT_LIST_DIR}/floors_check.cmake)
set_tests_properties(app_floors app_floors_names_faults PROPERTIES LABELS app)
set_tests_properties(app_floors_names_faults PROPERTIES
  PASS_REGULAR_EXPRESSION "app/base/upward.h: includes app/board/lower_user.h from the floor above, board.*app/extra/stray.h: its folder is not one of the floors")
