# The application on a desktop: its icons, its launcher entry with the URL
# schemes it opens, and the install.
#
# The URL schemes are the login hand-offs of the cloud and social clients:
# "db-" + the cloud key and "fb" + the social id of Resources/services.json.
# Info.plist registers them (CFBundleURLTypes), and the program opens only
# URLs of the schemes it registers; the launcher entry's MimeType is made
# from the same list, and the two files must agree.

set(ZUMI_SERVICES_FILE "${CMAKE_SOURCE_DIR}/Resources/services.json")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  "${ZUMI_SERVICES_FILE}" "${ZUMI_INFO_FILE}" "${CMAKE_SOURCE_DIR}/Resources/desktop/zumi.desktop.in"
  "${CMAKE_SOURCE_DIR}/Resources/desktop/zumi.metainfo.xml.in")

file(READ "${ZUMI_SERVICES_FILE}" zumi_services)
string(JSON zumi_cloud_key ERROR_VARIABLE zumi_json_error GET "${zumi_services}" cloud appKey)
string(JSON zumi_social_id ERROR_VARIABLE zumi_json_error GET "${zumi_services}" social appID)
if(NOT zumi_cloud_key OR NOT zumi_social_id)
  message(FATAL_ERROR "${ZUMI_SERVICES_FILE} needs cloud.appKey and social.appID")
endif()

file(READ "${ZUMI_INFO_FILE}" zumi_info)
string(REGEX MATCHALL "<key>CFBundleURLSchemes</key>[ \t\r\n]*<array>([ \t\r\n]*<string>[^<]*</string>)*"
  zumi_scheme_lists "${zumi_info}")
set(ZUMI_URL_SCHEMES "")
foreach(zumi_list IN LISTS zumi_scheme_lists)
  string(REGEX MATCHALL "<string>[^<]*</string>" zumi_entries "${zumi_list}")
  foreach(zumi_entry IN LISTS zumi_entries)
    string(REGEX REPLACE "</?string>" "" zumi_scheme "${zumi_entry}")
    list(APPEND ZUMI_URL_SCHEMES "${zumi_scheme}")
  endforeach()
endforeach()
foreach(zumi_scheme "db-${zumi_cloud_key}" "fb${zumi_social_id}")
  if(NOT zumi_scheme IN_LIST ZUMI_URL_SCHEMES)
    message(FATAL_ERROR "${ZUMI_INFO_FILE} must register the URL scheme ${zumi_scheme} "
      "(CFBundleURLTypes, CFBundleURLSchemes) of the keys in ${ZUMI_SERVICES_FILE}; it registers: ${ZUMI_URL_SCHEMES}")
  endif()
endforeach()

set(ZUMI_DESKTOP_MIME_TYPES "")
foreach(zumi_scheme IN LISTS ZUMI_URL_SCHEMES)
  string(APPEND ZUMI_DESKTOP_MIME_TYPES "x-scheme-handler/${zumi_scheme};")
endforeach()
set(ZUMI_DESKTOP_FILE "${CMAKE_BINARY_DIR}/desktop/zumi.desktop")
configure_file("${CMAKE_SOURCE_DIR}/Resources/desktop/zumi.desktop.in" "${ZUMI_DESKTOP_FILE}" @ONLY)

# The AppStream description software centres list the program by, under the
# bundle's identifier; its release is the build's version.
string(REGEX MATCH "<key>CFBundleIdentifier</key>[ \t\r\n]*<string>([^<]*)</string>" zumi_id_match "${zumi_info}")
set(ZUMI_APP_ID "${CMAKE_MATCH_1}")
if(NOT ZUMI_APP_ID)
  message(FATAL_ERROR "${ZUMI_INFO_FILE} has no CFBundleIdentifier")
endif()
set(ZUMI_METAINFO_FILE "${CMAKE_BINARY_DIR}/desktop/${ZUMI_APP_ID}.metainfo.xml")
configure_file("${CMAKE_SOURCE_DIR}/Resources/desktop/zumi.metainfo.xml.in" "${ZUMI_METAINFO_FILE}" @ONLY)

# The icons, drawn from the "zumi-icon" image recipe at the sizes desktop
# icon themes use. The tool runs in the build, sanitised builds included; the
# font and drawing libraries keep caches for the process's life, which are no
# leaks of ours.
set(ZUMI_ICON_SIZES 16 32 48 64 128 256)
set(ZUMI_ICON_DIR "${CMAKE_BINARY_DIR}/icons")
add_executable(zumi_icon_tool tools/IconTool.cpp)
target_link_libraries(zumi_icon_tool PRIVATE zumi_host)
set(zumi_icon_files "")
foreach(size IN LISTS ZUMI_ICON_SIZES)
  list(APPEND zumi_icon_files "${ZUMI_ICON_DIR}/hicolor/${size}x${size}/apps/zumi.png")
endforeach()
file(GLOB zumi_recipe_files CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/Resources/images/*.json")
add_custom_command(OUTPUT ${zumi_icon_files}
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 ZUMI_RESOURCES=${ZUMI_RESOURCE_DIR}
          $<TARGET_FILE:zumi_icon_tool> ${ZUMI_ICON_DIR} ${ZUMI_ICON_SIZES}
  DEPENDS zumi_icon_tool ${zumi_recipe_files} "${CMAKE_SOURCE_DIR}/Resources/fonts/fonts.conf"
  COMMENT "Drawing the application's icons"
  VERBATIM)
add_custom_target(zumi_icons ALL DEPENDS ${zumi_icon_files})

# The install: <prefix>/bin for the programs and <prefix>/share/zumi/Resources
# for the bundle, which an installed program finds from its own path
# (NSBundle), so these two stay as they are. The prefix is /usr/local, or
# ~/.local for one user (cmake --install <build> --prefix ~/.local).
install(TARGETS zumi RUNTIME DESTINATION bin)
install(DIRECTORY "${CMAKE_SOURCE_DIR}/Resources/" DESTINATION share/zumi/Resources
  PATTERN desktop EXCLUDE)
install(FILES "${ZUMI_DESKTOP_FILE}" DESTINATION share/applications)
install(FILES "${ZUMI_METAINFO_FILE}" DESTINATION share/metainfo)
foreach(size IN LISTS ZUMI_ICON_SIZES)
  install(FILES "${ZUMI_ICON_DIR}/hicolor/${size}x${size}/apps/zumi.png"
    DESTINATION share/icons/hicolor/${size}x${size}/apps)
endforeach()

# The notification agent and its autostart entry, where the build has them.
# The entry goes where sessions look for it: the user's ~/.config/autostart
# for an install into ~/.local, /etc/xdg/autostart for /usr and /usr/local,
# <prefix>/etc/xdg/autostart for any other prefix (a staging folder). It is
# decided at install time, since --prefix may change the prefix then.
set(ZUMI_AUTOSTART_FILE "${CMAKE_SOURCE_DIR}/Resources/desktop/zumi-agent-autostart.desktop")
function(zumi_install_agent)
  if(TARGET zumi-agent)
    install(TARGETS zumi-agent RUNTIME DESTINATION bin)
  endif()
  if(EXISTS "${ZUMI_AUTOSTART_FILE}")
    install(CODE "
      set(zumi_prefix \"\${CMAKE_INSTALL_PREFIX}\")
      if(zumi_prefix STREQUAL \"\$ENV{HOME}/.local\")
        set(zumi_autostart \"\$ENV{HOME}/.config/autostart\")
      elseif(zumi_prefix STREQUAL \"/usr\" OR zumi_prefix STREQUAL \"/usr/local\")
        set(zumi_autostart \"/etc/xdg/autostart\")
      else()
        set(zumi_autostart \"\${zumi_prefix}/etc/xdg/autostart\")
      endif()
      file(INSTALL DESTINATION \"\${zumi_autostart}\" TYPE FILE
        RENAME zumi-agent.desktop FILES \"${ZUMI_AUTOSTART_FILE}\")
    ")
  endif()
endfunction()
# After the whole project is read, whichever file defines the agent.
cmake_language(DEFER CALL zumi_install_agent)

# A desktop finds a new launcher entry's URL schemes and new icons through
# its caches; refreshed where the tools are, and only for a real install
# (a staged one, under DESTDIR, is for packaging).
install(CODE "
  if(\"\$ENV{DESTDIR}\" STREQUAL \"\")
    find_program(zumi_update_desktop update-desktop-database)
    find_program(zumi_update_icons gtk-update-icon-cache)
    if(zumi_update_desktop)
      execute_process(COMMAND \"\${zumi_update_desktop}\" -q \"\${CMAKE_INSTALL_PREFIX}/share/applications\")
    endif()
    if(zumi_update_icons AND EXISTS \"\${CMAKE_INSTALL_PREFIX}/share/icons/hicolor/index.theme\")
      execute_process(COMMAND \"\${zumi_update_icons}\" -q -t \"\${CMAKE_INSTALL_PREFIX}/share/icons/hicolor\")
    endif()
  endif()
")
