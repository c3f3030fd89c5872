# The Debian package, built from the install rules: `cpack` (or `cpack -G DEB`) in the build
# folder writes vantor-usb_<version>_<arch>.deb.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantor-usb)
set(CPACK_PACKAGE_VENDOR Korvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "hub and display programs for radiation survey instruments on USB")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "A tray program finds every attached hand-held radiation survey instrument, identifies its\n"
    "model and serial number, polls its counts and starts one display program per instrument:\n"
    "the live rate on a meter and a strip chart, a grid of readings saved as tab-delimited\n"
    "files, alarms, and the instrument's calibration and settings. vantor-sim simulates the\n"
    "instruments when none is attached.")
set(CPACK_STRIP_FILES ON)

set(VANTOR_PACKAGE_MAINTAINER "Vantor USB maintainers <vantor-usb@localhost>" CACHE STRING
    "The Maintainer field of the Debian package")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VANTOR_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link come from dpkg-shlibdeps (Qt's X11 platform plugin comes
# with libqt6gui6). What it cannot see: Wayland, the sound decoders, the help's hand-off to
# the browser, the icon theme's cache.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "qt6-wayland, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, xdg-utils, hicolor-icon-theme")
# conffiles: a local edit of the autostart entry (Hidden=true) survives an upgrade.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/debian/postinst
    ${PROJECT_SOURCE_DIR}/packaging/debian/postrm ${CMAKE_BINARY_DIR}/debian/conffiles)
if(VANTOR_AUTOSTART_DIR)
  file(WRITE ${CMAKE_BINARY_DIR}/debian/conffiles "${VANTOR_AUTOSTART_DIR}/com.korvane.VantorUSB.desktop\n")
else()
  file(WRITE ${CMAKE_BINARY_DIR}/debian/conffiles "")
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
