# The Windows program files' resources: version information (from the project's version), the
# icon (drawn in packaging/windows/resources/vornpadron-icon.txt, turned into an .ico here) and
# the manifest. vornpadron.exe gets them from windres at link time; the bundled openssl.exe,
# built once into the dependency cache, keeps its own version information and gets the icon and
# a manifest of its own added to a copy (scripts/add-pe-resources).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
enable_language(RC)

set(VORN_COMPANY "vornpadron")
set(VORN_COPYRIGHT "Copyright (C) 2026 the vornpadron developers")
set(VORN_DESCRIPTION "vornpadron: datos del padron A5 de AFIP")
set(VORN_VERSION_QUAD "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.0.0")
set(VORN_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},0,0")

set(_vorn_res_src ${CMAKE_SOURCE_DIR}/packaging/windows/resources)
set(_vorn_res ${CMAKE_BINARY_DIR}/resources)
set(VORN_ICON_FILE ${_vorn_res}/vornpadron.ico)
add_custom_command(OUTPUT ${VORN_ICON_FILE}
  COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/scripts/make-icon ${_vorn_res_src}/vornpadron-icon.txt
    ${VORN_ICON_FILE}
  DEPENDS ${_vorn_res_src}/vornpadron-icon.txt ${CMAKE_SOURCE_DIR}/scripts/make-icon
  COMMENT "vornpadron.ico")

# The program shows message boxes: the common controls of version 6 draw them in the system's
# current style (the older ones look like Windows 95).
set(VORN_MANIFEST_NAME "vornpadron")
set(VORN_MANIFEST_DESCRIPTION "${VORN_DESCRIPTION}")
set(VORN_MANIFEST_DEPENDENCY [=[  <dependency>
    <dependentAssembly>
      <assemblyIdentity type="win32" name="Microsoft.Windows.Common-Controls" version="6.0.0.0" processorArchitecture="*" publicKeyToken="6595b64144ccf1df" language="*"/>
    </dependentAssembly>
  </dependency>
]=])
set(VORN_MANIFEST_FILE ${_vorn_res}/vornpadron.manifest)
configure_file(${_vorn_res_src}/app.manifest.in ${VORN_MANIFEST_FILE} @ONLY)
configure_file(${_vorn_res_src}/vornpadron.rc.in ${_vorn_res}/vornpadron.rc @ONLY)
set_source_files_properties(${_vorn_res}/vornpadron.rc PROPERTIES
  OBJECT_DEPENDS "${VORN_ICON_FILE};${VORN_MANIFEST_FILE}")
target_sources(vornpadron PRIVATE ${_vorn_res}/vornpadron.rc)

# openssl.exe: a console tool without windows, so no common controls and no DPI concerns, but the
# same long paths and supported systems as the program that starts it.
set(VORN_MANIFEST_NAME "openssl")
set(VORN_MANIFEST_DESCRIPTION "OpenSSL, como lo usa vornpadron")
set(VORN_MANIFEST_DEPENDENCY "")
set(VORN_OPENSSL_MANIFEST_FILE ${_vorn_res}/openssl.manifest)
configure_file(${_vorn_res_src}/app.manifest.in ${VORN_OPENSSL_MANIFEST_FILE} @ONLY)
configure_file(${_vorn_res_src}/openssl.rc.in ${_vorn_res}/openssl.rc @ONLY)
add_custom_command(OUTPUT ${_vorn_res}/openssl.res
  COMMAND ${CMAKE_RC_COMPILER} -i ${_vorn_res}/openssl.rc -o ${_vorn_res}/openssl.res -O res
  DEPENDS ${_vorn_res}/openssl.rc ${VORN_ICON_FILE} ${VORN_OPENSSL_MANIFEST_FILE}
  COMMENT "openssl.res")
set(VORN_OPENSSL_RES ${_vorn_res}/openssl.res)
