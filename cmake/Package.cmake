# The Debian package, built from the install rules: `cpack` (or `cpack -G DEB`) in the build
# folder writes vantor-usb_<version>_<arch>.deb.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantor-usb)
set(CPACK_PACKAGE_VENDOR Korvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "hub and display programs for radiation survey instruments on USB")
set(CPACK_PACKAGE_DESCRIPTION
    "A tray program finds every attached hand-held radiation survey instrument, identifies its "
    "model and serial number, polls its counts and starts one display program per instrument: "
    "the live rate on a meter and a strip chart, a grid of readings saved as tab-delimited "
    "files, alarms, and the instrument's calibration and settings. vantor-sim simulates the "
    "instruments when none is attached.")
set(CPACK_STRIP_FILES ON)

set(VANTOR_PACKAGE_MAINTAINER "Vantor USB maintainers <vantor-usb@localhost>" CACHE STRING
    "The Maintainer field of the Debian package")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VANTOR_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link come from dpkg-shlibdeps; what Qt loads at run time and
# the help's browser hand-off it cannot see.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "qt6-wayland, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, xdg-utils, hicolor-icon-theme")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/packaging/debian/postinst ${PROJECT_SOURCE_DIR}/packaging/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
