# Fails when an include crosses the room order of app/README.md:
#  - core/ includes nothing of app/ or shell/;
#  - nothing under app/bot/ includes app/commands/ or app/dispatch/ (the outside comes through
#    app/outbound.hpp);
#  - app/bot/engine/ and app/bot/registries/ include no module folder's header, except the modules'
#    marks headers (the state the registries hold) and the module table, which binds them all.
# Run as `cmake -DROOT=<tree> -P check_room_order.cmake`; each offending file and include is named.
set(module_folders "daily|arena|items|dungeons|fortress_pets|guild")
file(GLOB_RECURSE files RELATIVE "${ROOT}" "${ROOT}/core/*.[ch]pp" "${ROOT}/app/*.[ch]pp")
if(NOT files)
  message(FATAL_ERROR "No sources under ${ROOT}/core or ${ROOT}/app (ROOT must be an absolute path)")
endif()
list(SORT files)
set(bad "")
foreach(f IN LISTS files)
  file(STRINGS "${ROOT}/${f}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" included "${line}")
    set(rule "")
    if(f MATCHES "^core/" AND included MATCHES "^(app|shell)/")
      set(rule "core/ includes nothing of app/ or shell/")
    elseif(f MATCHES "^app/bot/" AND included MATCHES "^app/(commands|dispatch)/")
      set(rule "app/bot/ includes nothing of app/commands/ or app/dispatch/")
    elseif(f MATCHES "^app/bot/(engine|registries)/" AND NOT f STREQUAL "app/bot/engine/module_table.cpp"
           AND included MATCHES "^app/bot/(${module_folders})/"
           AND NOT included MATCHES "(^|/|_)marks\\.hpp$")
      set(rule "app/bot/engine/ and app/bot/registries/ include only the marks headers of the modules")
    endif()
    if(rule)
      string(APPEND bad "  ${f}: #include \"${included}\" (${rule})\n")
    endif()
  endforeach()
endforeach()
if(bad)
  message(FATAL_ERROR "Includes against the room order (app/README.md):\n${bad}")
endif()
message(STATUS "room order ok")
