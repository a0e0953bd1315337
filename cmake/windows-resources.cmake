# The icon and version resource of both programs.
function(relvanta_windows_resource target description)
  set(RELVANTA_PROGRAM ${target})
  set(RELVANTA_DESCRIPTION "${description}")
  set(RELVANTA_ICON "${PROJECT_SOURCE_DIR}/app/resources/relvanta.ico")
  set(rc ${PROJECT_BINARY_DIR}/resources/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/app/resources/relvanta.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()

relvanta_windows_resource(relvanta "Relvanta: the schema dictionary as an import file")
relvanta_windows_resource(relvanta-extract "Relvanta's extraction without a window")
