# cmake -DBUILD_DIR=<build> -DSTAGE=<folder> -DSIZES="16;32;..." -DAGENT=<0|1>
#       -DAUTOSTART=<0|1> -P CheckInstall.cmake
#
# Installs the build under a staging folder (DESTDIR) with a prefix of its
# own, checks the layout a desktop expects, and runs the installed program
# from there: it must read the installed bundle, not the source tree's.

set(prefix "/opt/zumi-staged")
set(root "${STAGE}${prefix}")
file(REMOVE_RECURSE "${STAGE}")

execute_process(
  COMMAND "${CMAKE_COMMAND}" -E env "DESTDIR=${STAGE}" "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}"
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${status}):\n${output}")
endif()

set(failures "")

set(expected bin/zumi share/zumi/Resources/Info.plist share/zumi/Resources/services.json
  share/zumi/Resources/fonts/fonts.conf share/zumi/Resources/images/app-screens.json
  share/applications/zumi.desktop share/metainfo/com.zumi.todo.metainfo.xml)
if(AGENT)
  list(APPEND expected bin/zumi-agent)
endif()
if(AUTOSTART)
  list(APPEND expected etc/xdg/autostart/zumi-agent.desktop)
endif()
foreach(size IN LISTS SIZES)
  list(APPEND expected share/icons/hicolor/${size}x${size}/apps/zumi.png)
endforeach()
foreach(file IN LISTS expected)
  if(NOT EXISTS "${root}/${file}")
    list(APPEND failures "missing ${prefix}/${file}")
  endif()
endforeach()
if(EXISTS "${root}/share/zumi/Resources/desktop")
  list(APPEND failures "the launcher's template went into the bundle")
endif()

# Each icon is a PNG of its size (the width and height of its IHDR chunk).
foreach(size IN LISTS SIZES)
  set(icon "${root}/share/icons/hicolor/${size}x${size}/apps/zumi.png")
  if(EXISTS "${icon}")
    file(READ "${icon}" header LIMIT 24 HEX)
    math(EXPR side "${size}" OUTPUT_FORMAT HEXADECIMAL)
    string(REPLACE "0x" "" side "${side}")
    string(LENGTH "${side}" digits)
    math(EXPR padding "8 - ${digits}")
    string(REPEAT "0" ${padding} zeros)
    set(side "${zeros}${side}")
    string(SUBSTRING "${header}" 0 16 signature)
    string(SUBSTRING "${header}" 32 16 dimensions)
    if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT dimensions STREQUAL "${side}${side}")
      list(APPEND failures "${size}x${size}/apps/zumi.png is not a ${size} x ${size} PNG (${header})")
    endif()
  endif()
endforeach()

# The launcher entry starts the program with the URL and claims the login
# schemes the bundle registers.
file(READ "${root}/share/applications/zumi.desktop" entry)
foreach(line "Exec=zumi %u" "Icon=zumi" "Type=Application" "Name=ZUMI" "StartupNotify=true"
    "MimeType=x-scheme-handler/db-zumilocalapp01;x-scheme-handler/fb100000000000001;")
  string(FIND "${entry}" "\n${line}\n" found)
  if(found EQUAL -1)
    list(APPEND failures "zumi.desktop lacks the line '${line}'")
  endif()
endforeach()

# Software centres list the program by its AppStream file, which names the
# launcher entry; appstreamcli checks it where it is installed.
set(metainfo "${root}/share/metainfo/com.zumi.todo.metainfo.xml")
if(EXISTS "${metainfo}")
  file(READ "${metainfo}" component)
  if(NOT component MATCHES "<launchable type=\"desktop-id\">zumi.desktop</launchable>")
    list(APPEND failures "the metainfo file does not name zumi.desktop")
  endif()
  find_program(appstreamcli appstreamcli)
  if(appstreamcli)
    execute_process(COMMAND "${appstreamcli}" validate --no-net "${metainfo}"
      RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT status EQUAL 0)
      list(APPEND failures "appstreamcli validate refuses the metainfo file:\n${output}")
    endif()
  endif()
endif()

# The installed program reads the installed bundle: a version set only
# there is the one it reports.
set(info "${root}/share/zumi/Resources/Info.plist")
file(READ "${info}" plist)
string(REGEX REPLACE "(<key>CFBundleShortVersionString</key>[ \t\r\n]*<string>)[^<]*" "\\19.8.7-staged" plist "${plist}")
file(WRITE "${info}" "${plist}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E env --unset=ZUMI_RESOURCES "${root}/bin/zumi" --version
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT status EQUAL 0 OR NOT output MATCHES "9\\.8\\.7-staged")
  list(APPEND failures "the installed zumi --version gave ${status}: '${output}' ${errors}")
endif()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "The install under ${STAGE}${prefix} is wrong:\n  ${text}")
endif()
file(REMOVE_RECURSE "${STAGE}")
message(STATUS "Installed layout and program are right")
