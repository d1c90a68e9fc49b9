# The Debian package tavik_<version>_<arch>.deb, made with `cpack -G DEB` in a
# build configured with CMAKE_INSTALL_PREFIX /usr (scripts/package).  It
# holds what `cmake --install` installs, under /usr.  Its Depends are worked
# out by dpkg-shlibdeps from the libraries the program links, never kept by
# hand.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavik)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "tavik developers")
set(CPACK_PACKAGE_CONTACT "tavik developers <tavik@example.org>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "remote control for the Tavik HF transceiver")
# In lines as they stand in the package's control file.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "One window mirrors the radio: both VFOs on per-digit displays, band,\n"
  "mode, split, RIT and PBT, the CW keyer, PTT and tune, S-meter and\n"
  "voltage, and a UTC clock.  Every control sends the radio its command\n"
  "over the serial line.  Frequency memories and CW messages are kept in\n"
  "text files, and the companion program Sonvek is kept informed of\n"
  "frequency, mode and PTT over XML-RPC.")
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Folders and files as dpkg expects them, whatever the umask of the build.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/TavikPackageFiles.cmake)
include(CPack)
