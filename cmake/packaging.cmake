# A Debian package of tarvick and fsys:
#   cd BUILD && cpack -G DEB
# It holds what `cmake --install` installs, below /usr: the two programs
# (stripped), their manual pages (gzip -9n), their bash completions, and in
# /usr/share/doc/tarvick the README, the demo board (examples/board), the
# changelog (changelog.gz) and the licence as a machine-readable copyright
# file. The test package_deb (tests/fsys_package_test.sh) builds it, runs
# lintian on it, unpacks it with dpkg -x and runs both programs from there.
# docs/packaging.md says what lintian still reports, and why.

set(TARVICK_PACKAGE_MAINTAINER "tarvick developers <tarvick@example.org>" CACHE STRING
    "Maintainer field of the Debian package, as: Name <address>")
set(TARVICK_PACKAGE_HOMEPAGE "" CACHE STRING "Homepage field of the Debian package (none if empty)")
if(NOT TARVICK_PACKAGE_MAINTAINER MATCHES "^[^<>@]*[^<>@ ] <[^<>@ ]+@[^<>@ ]+>$")
  message(FATAL_ERROR "TARVICK_PACKAGE_MAINTAINER must read 'Name <address>', not '${TARVICK_PACKAGE_MAINTAINER}'")
endif()

# The changelog is kept by hand in the Debian format, so that the package
# can carry it as it is; its latest entry must be the version we build.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/CHANGELOG ${PROJECT_SOURCE_DIR}/LICENSE)
file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^${PROJECT_NAME} \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "The latest entry of CHANGELOG must be version ${PROJECT_VERSION}, "
                      "its first line reads: ${changelog_head}")
endif()

# The copyright file, written from LICENSE: the copyright line and the
# licence text, indented as the copyright format wants it.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
if(NOT licence MATCHES "Copyright \\(c\\) ([^\n]+)\n")
  message(FATAL_ERROR "LICENSE holds no 'Copyright (c) YEAR HOLDER' line")
endif()
set(copyright_holder ${CMAKE_MATCH_1})
string(FIND "${licence}" "Permission is hereby granted" grant_start)
if(grant_start LESS 0)
  message(FATAL_ERROR "LICENSE is not the MIT licence this file turns into a copyright file")
endif()
string(SUBSTRING "${licence}" ${grant_start} -1 licence_text)
string(STRIP "${licence_text}" licence_text)
string(REPLACE "\n\n" "\n.\n" licence_text "${licence_text}")
string(REPLACE "\n" "\n " licence_text "${licence_text}")
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/package/copyright @ONLY CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${PROJECT_NAME}

Files: *
Copyright: ${copyright_holder}
License: Expat
 ${licence_text}
")

find_program(GZIP_PROGRAM gzip REQUIRED)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/package/changelog.gz
                   COMMAND ${GZIP_PROGRAM} -9 -n -c ${PROJECT_SOURCE_DIR}/CHANGELOG
                           > ${PROJECT_BINARY_DIR}/package/changelog.gz
                   DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG
                   COMMENT "Compressing the changelog")
add_custom_target(package_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/package/changelog.gz)

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_BINARY_DIR}/package/copyright
              ${PROJECT_BINARY_DIR}/package/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/board DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# Stripping (cpack, `cmake --install --strip`) leaves the compiler's
# .comment and the .note section in the programs; they serve nobody.
install(CODE "set(tarvick_strip \"${CMAKE_STRIP}\")")
install(CODE [[
  if(CMAKE_INSTALL_DO_STRIP AND tarvick_strip)
    foreach(program tarvick fsys)
      set(file "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/bin/${program}")
      if(EXISTS "${file}")
        execute_process(COMMAND "${tarvick_strip}" --remove-section=.comment --remove-section=.note "${file}"
                        RESULT_VARIABLE status)
        if(NOT status EQUAL 0)
          message(FATAL_ERROR "${tarvick_strip} could not remove .comment and .note from ${file}")
        endif()
      endif()
    endforeach()
  endif()
]])

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "the tarvick developers")
set(CPACK_PACKAGE_CONTACT "${TARVICK_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "import FILES.BBS listings into a BBS filebase, and show what it holds")
set(CPACK_PACKAGE_DESCRIPTION
    "tarvick reads the FILES.BBS listing of every file area of a bulletin-board\n\
system and enters each listed file that exists on disk into the board's\n\
filebase, a SQLite database, with its description. fsys is the\n\
filebase's own tool: it shows, finds and exports what the filebase holds,\n\
checks a board before an import, prunes doubled and stale records, takes\n\
descriptions from the archives' FILE_ID.DIZ, and writes the filebase back\n\
out as FILES.BBS listings, text lists and a web page.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
# The build keeps its debug information; the package does not need it.
set(CPACK_STRIP_FILES TRUE)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TARVICK_PACKAGE_MAINTAINER}")
if(TARVICK_PACKAGE_HOMEPAGE)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TARVICK_PACKAGE_HOMEPAGE}")
endif()
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The completions in /usr/share/bash-completion/completions are loaded only
# by the bash-completion package; without it nothing completes.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "bash-completion")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
# dpkg-shlibdeps names each library the programs are linked against, with
# the version their symbols need. SQLite's bound (3.20) is lower than what
# the schema uses (sqlite_schema, 3.33), but the C library bound (2.34)
# already rules out every release whose SQLite is older than that.
# fsys loads libarchive only when it reads an archive
# (tools/fsys/archives/libarchive_loader.h), so that the programs do not
# name it and dpkg-shlibdeps cannot see it: it is named here, which CPack
# puts before what dpkg-shlibdeps finds. Its bound is the one
# dpkg-shlibdeps gave while fsys was linked against it, that of the newest
# function fsys looks up (archive_read_support_format_rar5, 3.4.0 in
# libarchive13's symbols file).
find_program(DPKG_SHLIBDEPS_PROGRAM dpkg-shlibdeps)
if(DPKG_SHLIBDEPS_PROGRAM)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libarchive13 (>= 3.4.0)")
else()
  message(STATUS "dpkg-shlibdeps not found: the package will name only libsqlite3-0, zlib1g and libarchive13 in Depends")
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsqlite3-0 (>= 3.33), zlib1g (>= 1:1.1.4), libarchive13 (>= 3.4)")
endif()

include(CPack)

find_program(CPACK_PROGRAM cpack HINTS ${CMAKE_COMMAND}/..)
find_program(DPKG_DEB_PROGRAM dpkg-deb)
# A package of sanitized programs is no package anybody gets, so the
# sanitizer build does not test one.
if(DPKG_DEB_PROGRAM AND NOT TARVICK_SANITIZE AND TARGET tarvick AND TARGET fsys
   AND EXISTS ${PROJECT_SOURCE_DIR}/tests/fsys_package_test.sh)
  add_test(NAME package_deb
           COMMAND bash ${PROJECT_SOURCE_DIR}/tests/fsys_package_test.sh ${PROJECT_BINARY_DIR}
                   ${CPACK_PROGRAM} ${PROJECT_SOURCE_DIR} ${TARVICK_PACKAGE_MAINTAINER})
  set_tests_properties(package_deb PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE)
endif()
