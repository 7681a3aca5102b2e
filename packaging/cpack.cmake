# The Debian package: `cpack -G DEB` in a Release build folder writes volmarin_VERSION_ARCH.deb.
# Its dependencies are the packages of the shared libraries its programs link (dpkg-shlibdeps),
# plus what the programs load by name: the fonts of the texts and symbols.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME volmarin)
set(CPACK_PACKAGE_VENDOR Volmarin)
set(CPACK_PACKAGE_CONTACT "Volmarin <podrska@volmarin.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Workbench for a two-axis hot-wire foam cutter")
set(CPACK_PACKAGE_DESCRIPTION
    "Lays out drawings (SVG, DXF), traced images and texts on the work area, plans one\n\
continuous wire path, compensates the kerf, previews it, writes G-code and streams it to a\n\
GRBL 1.1 controller or to the built-in simulated one. volmarin-gcode does the same without\n\
a window.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/COPYING)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation, fonts-dejavu-core, fonts-symbola")
# The start-up check shows its failure message through the first of these it finds.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "x11-utils | zenity | kdialog")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
