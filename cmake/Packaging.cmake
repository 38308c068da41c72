# The Debian package, built by CPack: `cpack -G DEB` in the build folder
# (scripts/package.sh does it in one command). Files go under /usr; the
# binary is stripped, and the dependencies on shared libraries are read from
# it by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT "The CD Quorvane developers <developers@quorvane.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small classic audio CD player")
# The long description; CPack puts the summary above it as the synopsis.
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "CD Quorvane shows one fixed-size window with a Power button, a panel of\n"
  "track values, a panel of disc values and a media bar. It plays a disc in\n"
  "the computer's CD drive, or a disc image given as a CUE sheet, digitally\n"
  "through the sound server, and answers the desktop's media keys.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
# Only what is installed for users: no test or tool goes in.
set(CPACK_COMPONENTS_ALL Unspecified)
include(CPack)
