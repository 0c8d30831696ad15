# format-check: fails when a source of ours differs from .clang-format's layout.
find_program(CLANG_FORMAT NAMES clang-format-14 clang-format)
file(GLOB_RECURSE TSF_FORMATTED CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/core/*.[ch]pp ${PROJECT_SOURCE_DIR}/app/*.[ch]pp ${PROJECT_SOURCE_DIR}/shell/*.[ch]pp
  ${PROJECT_SOURCE_DIR}/main/*.[ch]pp ${PROJECT_SOURCE_DIR}/tools/*.[ch]pp ${PROJECT_SOURCE_DIR}/tests/*.[ch]pp
  ${PROJECT_SOURCE_DIR}/bench/*.[ch]pp ${PROJECT_SOURCE_DIR}/fuzz/*.[ch]pp)
if(CLANG_FORMAT)
  add_custom_target(format-check
    COMMAND ${CLANG_FORMAT} --dry-run -Werror ${TSF_FORMATTED}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} COMMENT "Checking source layout" VERBATIM)
  add_custom_target(format
    COMMAND ${CLANG_FORMAT} -i ${TSF_FORMATTED}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} COMMENT "Formatting sources" VERBATIM)
endif()

# The layering rule: core/ and app/ never see GTK, GLib, WebKit or libsoup.
if(TSF_BUILD_TESTS)
  add_test(NAME layering.no_gui_headers_below_shell
    COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -P ${PROJECT_SOURCE_DIR}/cmake/check_layering.cmake)
  set_tests_properties(layering.no_gui_headers_below_shell PROPERTIES LABELS unit)
  # The room order of app/README.md: which folders may include which.
  add_test(NAME layering.room_order
    COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -P ${PROJECT_SOURCE_DIR}/cmake/check_room_order.cmake)
  # The same check on a small tree with planted includes: each must be named, the allowed ones not.
  add_test(NAME layering.room_order_names_planted_includes
    COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR}/tests/fixtures/layering
            -P ${PROJECT_SOURCE_DIR}/cmake/check_room_order.cmake)
  set_tests_properties(layering.room_order layering.room_order_names_planted_includes PROPERTIES LABELS unit)
  set_tests_properties(layering.room_order_names_planted_includes PROPERTIES
    PASS_REGULAR_EXPRESSION
    "app/bot/daily/x.cpp: #include \"app/bot/dungeons/dungeon.hpp\".*app/bot/daily/x.cpp: #include \"app/commands/y.hpp\".*app/bot/daily/x.cpp: #include \"app/dispatch/command_context.hpp\".*app/bot/dungeons/y.cpp: #include \"app/bot/daily/quest.hpp\".*app/bot/engine/module_table.cpp: #include \"app/bot/items/wash.hpp\".*app/bot/registries/x.hpp: #include \"app/bot/fortress_pets/fortress/marks.hpp\".*app/bot/registries/x.hpp: #include \"app/bot/items/wash.hpp\".*app/bot/registries/x.hpp: #include \"app/bot/items/wash_marks.hpp\".*core/x.cpp: #include \"app/state.hpp\".*app/bot/daily/ <-> app/bot/dungeons/"
    FAIL_REGULAR_EXPRESSION "outbound|shared/beer|bot/roster/|app/commands/y.hpp:|room order ok")
endif()
