# iTunes_Pemblark.dll, for the product (i686) and for the test build (x86-64).
enable_language(RC)

set(PEMBLARK_PLUGIN_SOURCES
  dialogs/about_dialogs.cpp
  dialogs/discord_dialog.cpp
  dialogs/options_dialog.cpp
  dialogs/outputs_dialog.cpp
  dialogs/overlay_dialog.cpp
  dialogs/placement.cpp
  dialogs/setting_text.cpp
  host/module_unload.cpp
  host/plugin_entry.cpp
  host/visual_handler.cpp
  nowplaying/now_playing.cpp
  nowplaying/output_bytes.cpp
  nowplaying/output_file.cpp
  nowplaying/output_file_time.cpp
  nowplaying/output_template.cpp
  nowplaying/track_text.cpp
  nowplaying/tray_tooltip.cpp
  overlay/http_request.cpp
  overlay/http_response.cpp
  overlay/now_state.cpp
  overlay/overlay_page.cpp
  overlay/overlay_server_win32.cpp
  overlay/play_history.cpp
  presence/discord_lines.cpp
  presence/discord_presence_win32.cpp
  platform/ansi_code_page.cpp
  platform/ansi_code_page_win32.cpp
  platform/host_window_ops_win32.cpp
  platform/new_file.cpp
  platform/random_key_win32.cpp
  platform/windows_build.cpp
  platform/window_subclass.cpp
  presence/discord_frame.cpp
  presence/discord_json.cpp
  presence/discord_schedule.cpp
  settings/mode_options.cpp
  settings/setting_number.cpp
  settings/settings_file.cpp
  settings/settings_model.cpp
  window/attach.cpp
  window/popup_menus.cpp
  window/window_mode.cpp
)

add_library(iTunes_Pemblark SHARED
  ${PEMBLARK_PLUGIN_SOURCES}
  resources/iTunes_Pemblark.rc
  resources/iTunes_Pemblark.def
)
# windres reports the headers it includes but not the files its BITMAP and CURSOR
# lines read, so a picture drawn again would otherwise leave the old one in the module.
file(GLOB PEMBLARK_PICTURES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/resources/pictures/*.bmp
     ${CMAKE_CURRENT_SOURCE_DIR}/resources/pictures/*.cur)
set_source_files_properties(resources/iTunes_Pemblark.rc PROPERTIES OBJECT_DEPENDS "${PEMBLARK_PICTURES}")
pemblark_strict(iTunes_Pemblark)
target_link_libraries(iTunes_Pemblark PRIVATE pemblark_core
  user32 gdi32 shell32 comdlg32 comctl32 shlwapi ws2_32 bcrypt kernel32 ntdll)
target_compile_definitions(iTunes_Pemblark PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX)
target_compile_options(iTunes_Pemblark PRIVATE
  $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti -fno-threadsafe-statics>)
# No MinGW runtime DLLs: the player's machine has none of them.
target_link_options(iTunes_Pemblark PRIVATE -static -static-libgcc -static-libstdc++)
set_target_properties(iTunes_Pemblark PROPERTIES PREFIX "" OUTPUT_NAME iTunes_Pemblark)

if(PEMBLARK_BUILD STREQUAL "product")
  # Small: no unwind tables (nothing throws), unused code dropped, no symbols. Not
  # -fdata-sections: MinGW's linker script then stores zero-filled buffers in the file.
  target_compile_options(iTunes_Pemblark PRIVATE -Os -fno-asynchronous-unwind-tables -ffunction-sections)
  target_link_options(iTunes_Pemblark PRIVATE -s -Wl,--gc-sections)
  add_custom_command(TARGET iTunes_Pemblark POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DFILE=$<TARGET_FILE:iTunes_Pemblark> -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/print-size.cmake
    VERBATIM)
  include(cmake/setup.cmake)
  pemblark_setup_program(pemblark_setup $<TARGET_FILE:iTunes_Pemblark> x86-unicode
                         ${CMAKE_BINARY_DIR}/${PEMBLARK_SETUP_NAME})
endif()
