# The version has one source, the top entry of debian/changelog:
# "quorvane (1.0-1) ..." gives the upstream version 1.0 (the project's) and
# the package's version 1.0-1 (what --version prints).
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/../debian/changelog _changelog_top LIMIT_COUNT 1)
if(NOT _changelog_top MATCHES "^quorvane \\(([0-9.]+)-([^)]+)\\) ")
  message(FATAL_ERROR "debian/changelog does not start with a version line: ${_changelog_top}")
endif()
set(QUORVANE_UPSTREAM_VERSION "${CMAKE_MATCH_1}")
set(QUORVANE_PACKAGE_VERSION "${CMAKE_MATCH_1}-${CMAKE_MATCH_2}")

# The window title, the About box and the AppStream release carry the
# version in their own texts; a new upstream version in the changelog must
# come with them.
foreach(_check "resources/Unit1.layout|'CD Quorvane ${QUORVANE_UPSTREAM_VERSION}'"
               "resources/Unit2.layout|'CD Quorvane ${QUORVANE_UPSTREAM_VERSION}'"
               "resources/desktop/org.quorvane.quorvane.metainfo.xml|<release version=\"${QUORVANE_UPSTREAM_VERSION}\"")
  string(REPLACE "|" ";" _check "${_check}")
  list(GET _check 0 _file)
  list(GET _check 1 _needle)
  file(READ ${CMAKE_CURRENT_LIST_DIR}/../${_file} _text)
  string(FIND "${_text}" "${_needle}" _at)
  if(_at EQUAL -1)
    message(FATAL_ERROR "${_file} does not say ${_needle}, the version debian/changelog gives")
  endif()
endforeach()
