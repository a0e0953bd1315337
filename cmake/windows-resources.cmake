# The icon, version resource and application manifest of both programs.
set(RELVANTA_COPYRIGHT "Copyright (C) 2026 The Relvanta authors. MIT License.")
function(relvanta_windows_resource target description dpi_settings)
  set(RELVANTA_PROGRAM ${target})
  set(RELVANTA_DESCRIPTION "${description}")
  set(RELVANTA_DPI_SETTINGS "${dpi_settings}")
  set(RELVANTA_ICON "${PROJECT_SOURCE_DIR}/app/resources/relvanta.ico")
  set(RELVANTA_MANIFEST ${PROJECT_BINARY_DIR}/resources/${target}.manifest)
  set(rc ${PROJECT_BINARY_DIR}/resources/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/app/resources/relvanta.manifest.in ${RELVANTA_MANIFEST} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/app/resources/relvanta.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  # windres reads the manifest while compiling the script.
  set_property(SOURCE ${rc} APPEND PROPERTY OBJECT_DEPENDS ${RELVANTA_MANIFEST})
endfunction()

# The window scales itself on each monitor; the command line draws nothing.
set(per_monitor [=[      <dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true/pm</dpiAware>
      <dpiAwareness xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">PerMonitorV2</dpiAwareness>
]=])
relvanta_windows_resource(relvanta "Relvanta: the schema dictionary as an import file" "${per_monitor}")
relvanta_windows_resource(relvanta-extract "Relvanta's extraction without a window" "")
unset(per_monitor)
