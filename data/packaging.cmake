# The Debian package: cpack -G DEB --config build/CPackConfig.cmake. Its library dependencies are
# found by dpkg-shlibdeps; the programs the web engine's sandbox runs are declared by hand.
set(CPACK_PACKAGE_NAME quorvane)
set(CPACK_PACKAGE_VENDOR "${QUORVANE_AUTHOR}")
set(CPACK_PACKAGE_CONTACT "${QUORVANE_AUTHOR} <quorvane@example.com>" CACHE STRING "Package maintainer")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small web browser in which every window is a process of its own")
set(CPACK_PACKAGE_DESCRIPTION
    "Quorvane shows pages with WebKitGTK in a window with an address bar, a\n"
    "toolbar and a status bar. Links can open in new windows, each a separate\n"
    "process, and pop-ups arrive as minimised windows of their own.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGE_INSTALL_DIRECTORY quorvane)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${QUORVANE_HOMEPAGE_URL}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "bubblewrap, xdg-dbus-proxy")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")

set(CPACK_GENERATOR DEB)
include(CPack)
