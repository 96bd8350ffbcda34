# The effect sounds: CAF files made at build time from the recipes in
# Resources/sounds, into the build's part of the bundle (which NSBundle
# reads after the source tree's) and installed at the bundle's root.
set(ZUMI_SOUND_RECIPES "${CMAKE_SOURCE_DIR}/Resources/sounds/effects.json")
set(ZUMI_SOUND_NAMES done trash close_task reminder_on_off select_hour_day)
add_executable(zumi_sound_tool tools/SoundTool.cpp)
target_link_libraries(zumi_sound_tool PRIVATE PkgConfig::SNDFILE nlohmann_json::nlohmann_json)
set(zumi_sound_files "")
foreach(name IN LISTS ZUMI_SOUND_NAMES)
  list(APPEND zumi_sound_files "${ZUMI_GENERATED_RESOURCE_DIR}/${name}.caf")
endforeach()
add_custom_command(OUTPUT ${zumi_sound_files}
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
          $<TARGET_FILE:zumi_sound_tool> ${ZUMI_SOUND_RECIPES} ${ZUMI_GENERATED_RESOURCE_DIR}
  DEPENDS zumi_sound_tool ${ZUMI_SOUND_RECIPES}
  COMMENT "Making the effect sounds"
  VERBATIM)
add_custom_target(zumi_sounds ALL DEPENDS ${zumi_sound_files})
install(FILES ${zumi_sound_files} DESTINATION share/zumi/Resources)
