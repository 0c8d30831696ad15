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
endif()
