# Install rules: the installed program needs only its three executables (icons, help and
# the pinyin table are compiled in) plus what the desktop, the manual and systemd read.
# The version is the one of the Debian changelog, so the package and --version agree.
include(GNUInstallDirs)
file(STRINGS ${CMAKE_SOURCE_DIR}/packaging/debian/changelog VT_CHANGELOG_TOP LIMIT_COUNT 1)
string(REGEX MATCH "\\(([^)-]+)" _ "${VT_CHANGELOG_TOP}")
set(VT_VERSION ${CMAKE_MATCH_1})
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/bin/wiring/ProgramInfo.cpp
                            PROPERTIES COMPILE_DEFINITIONS "VT_VERSION=\"${VT_VERSION}\"")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/packaging/debian/changelog)

install(TARGETS vtmember vtadmin DatabaseTool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(VT_PKG ${CMAKE_SOURCE_DIR}/packaging)
install(FILES ${VT_PKG}/vtmember.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${VT_PKG}/vtmember.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${CMAKE_SOURCE_DIR}/src/app/icons/app.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME vtmember.svg)
# User units: each till's user enables the nightly backup himself (only one till per database).
install(FILES ${VT_PKG}/systemd/vtmember-backup.service ${VT_PKG}/systemd/vtmember-backup.timer
        DESTINATION lib/systemd/user)
foreach(page vtmember vtadmin DatabaseTool)
  install(FILES ${VT_PKG}/man/${page}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${VT_PKG}/man/${page}.zh_CN.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/zh_CN/man1 RENAME ${page}.1)
endforeach()

# Bitmap icons for menus that do not draw SVG, rendered from the program icon.
find_program(VT_RSVG_CONVERT rsvg-convert)
if(VT_RSVG_CONVERT)
  set(VT_ICON_PNGS)
  foreach(size 16 22 24 32 48 64 128 256)
    set(png ${CMAKE_BINARY_DIR}/icons/${size}/vtmember.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}
      COMMAND ${VT_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${CMAKE_SOURCE_DIR}/src/app/icons/app.svg
      DEPENDS ${CMAKE_SOURCE_DIR}/src/app/icons/app.svg VERBATIM)
    list(APPEND VT_ICON_PNGS ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  add_custom_target(vt_icons ALL DEPENDS ${VT_ICON_PNGS})
else()
  message(STATUS "rsvg-convert not found (Debian package librsvg2-bin): no bitmap icons are installed")
endif()

if(VT_BUILD_TESTS)
  add_test(NAME vtadmin_backup_keep
           COMMAND ${CMAKE_SOURCE_DIR}/tests/scripts/vtadmin-backup-keep-test.sh $<TARGET_FILE:vtadmin>)
  add_test(NAME systemd_units COMMAND ${CMAKE_SOURCE_DIR}/tests/scripts/systemd-units-test.sh
           ${CMAKE_SOURCE_DIR}/packaging/systemd $<TARGET_FILE:vtadmin>)
endif()
