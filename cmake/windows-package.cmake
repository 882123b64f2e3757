# The Windows deliverables beside the program in the build folder: openssl.exe (the program runs
# the openssl tool from its own folder first) and vornpadron-win64.zip.
find_program(VORN_OPENSSL_EXE openssl.exe PATHS ${VORN_WIN_DEPS}/bin NO_DEFAULT_PATH REQUIRED)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/openssl.exe
  COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/scripts/add-pe-resources ${VORN_OPENSSL_EXE} ${VORN_OPENSSL_RES}
    ${CMAKE_BINARY_DIR}/openssl.exe
  DEPENDS ${VORN_OPENSSL_EXE} ${VORN_OPENSSL_RES} ${CMAKE_SOURCE_DIR}/scripts/add-pe-resources
  COMMENT "openssl.exe beside the program, with its icon and manifest")
set(_pkg ${CMAKE_SOURCE_DIR}/packaging/windows)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/vornpadron-win64.zip
  COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/package-windows ${CMAKE_BINARY_DIR}/vornpadron-win64.zip
    $<TARGET_FILE:vornpadron> ${CMAKE_BINARY_DIR}/openssl.exe
  DEPENDS vornpadron ${CMAKE_BINARY_DIR}/openssl.exe ${_pkg}/vornpadron.ini ${_pkg}/LEAME.txt
    ${CMAKE_SOURCE_DIR}/docs/problemas-frecuentes.md ${CMAKE_SOURCE_DIR}/docs/primeros-pasos.md
    ${CMAKE_SOURCE_DIR}/scripts/package-windows
    ${CMAKE_SOURCE_DIR}/docs/vorncuit.schema.json
  COMMENT "vornpadron-win64.zip")
add_custom_target(vornpadron_package ALL DEPENDS ${CMAKE_BINARY_DIR}/vornpadron-win64.zip)
