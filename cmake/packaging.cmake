# A Debian package of tarvick and fsys with their manual pages:
#   cd BUILD && cpack -G DEB
# It holds what `cmake --install` installs, below /usr. The test
# package_deb (tests/fsys_package_test.sh) builds it, unpacks it into a
# scratch root with dpkg -x and runs both programs from there.
set(CPACK_PACKAGE_NAME tarvick)
set(CPACK_PACKAGE_VENDOR "the tarvick authors")
set(CPACK_PACKAGE_CONTACT "the tarvick authors")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "import FILES.BBS listings into a BBS filebase, and show what it holds")
set(CPACK_PACKAGE_DESCRIPTION
    "tarvick reads the FILES.BBS listing of every file area of a bulletin-board\n\
system and enters each listed file that exists on disk into the board's\n\
filebase, a SQLite database, with its description. fsys shows what the\n\
filebase holds: areas, files, records, and an export as JSON or CSV.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
# The build keeps its debug information; the package does not need it.
set(CPACK_STRIP_FILES TRUE)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "the tarvick authors")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# SQLite is the one library beyond the C and C++ runtimes; it is named
# here with the version the schema needs (sqlite_schema, upsert), and
# dpkg-shlibdeps (where installed) adds what the programs were linked
# against, libc6 and libstdc++6 among them (it names libsqlite3-0 again
# with its own lower bound; both must hold, which is what we mean).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsqlite3-0 (>= 3.33)")
find_program(DPKG_SHLIBDEPS_PROGRAM dpkg-shlibdeps)
if(DPKG_SHLIBDEPS_PROGRAM)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

include(CPack)

find_program(CPACK_PROGRAM cpack HINTS ${CMAKE_COMMAND}/..)
find_program(DPKG_DEB_PROGRAM dpkg-deb)
if(DPKG_DEB_PROGRAM AND TARGET tarvick AND TARGET fsys
   AND EXISTS ${PROJECT_SOURCE_DIR}/tests/fsys_package_test.sh)
  add_test(NAME package_deb
           COMMAND bash ${PROJECT_SOURCE_DIR}/tests/fsys_package_test.sh ${PROJECT_BINARY_DIR}
                   ${CPACK_PROGRAM} ${PROJECT_SOURCE_DIR}/examples/board)
  set_tests_properties(package_deb PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE)
endif()
