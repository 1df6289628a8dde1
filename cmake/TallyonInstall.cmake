# Install rules: a Linux layout under the prefix (the Debian packages use
# /usr). The program finds its shipped files relative to its own folder:
#   bin/                 tallyon, tallyon-sql, tallyon-report, tallyon-calc, tallyon-relay
#   lib/<multiarch>/tallyon/  libpagewell.so, the modules libtallyon-charts.so,
#                        libtallyon-printpreview.so and libtallyon-relaylink.so
#                        (and an optional libupdate.so)
#   share/tallyon/       def/allDATA.db and shipped-template/, read-only copies from
#                        which each user's data folder is made at first start
# plus the desktop entry, the icons, the AppStream file and the documents.
# Component "program" is the tallyon package, "relay" the tallyon-relay one.
set(TALLYON_ICON_SIZES 16 24 32 48 64 128 256)

install(TARGETS tallyon-sql tallyon-calc RUNTIME DESTINATION bin COMPONENT program)
set(doc share/doc/tallyon)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright DESTINATION ${doc} COMPONENT program)
# The database data/ builds from schema.sql and seed.sql, and the templates.
install(FILES ${CMAKE_BINARY_DIR}/data/allDATA.db DESTINATION share/tallyon/def COMPONENT program)
file(GLOB shipped_templates CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/templates/*.frf)
install(FILES ${shipped_templates} DESTINATION share/tallyon/shipped-template COMPONENT program)

if(TALLYON_GUI)
  add_subdirectory(packaging)
  set(built ${CMAKE_BINARY_DIR}/packaging)
  install(TARGETS tallyon tallyon-report RUNTIME DESTINATION bin COMPONENT program)
  # Plugins loaded with dlopen: no executable bit, no version in their names.
  install(TARGETS pagewell tallyon-charts tallyon-printpreview tallyon-relaylink LIBRARY DESTINATION ${TALLYON_INSTALL_LIBDIR} COMPONENT program
          PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  install(FILES ${built}/tallyon/changelog.gz DESTINATION ${doc} COMPONENT program)
  install(FILES ${built}/man/tallyon.1.gz ${built}/man/tallyon-sql.1.gz ${built}/man/tallyon-report.1.gz
                ${built}/man/tallyon-calc.1.gz
          DESTINATION share/man/man1 COMPONENT program)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/org.tallyon.Tallyon.desktop DESTINATION share/applications
          COMPONENT program)
  install(FILES ${built}/org.tallyon.Tallyon.metainfo.xml DESTINATION share/metainfo COMPONENT program)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/org.tallyon.Tallyon.svg
          DESTINATION share/icons/hicolor/scalable/apps COMPONENT program)
  foreach(size IN LISTS TALLYON_ICON_SIZES)
    install(FILES ${built}/icons/${size}/org.tallyon.Tallyon.png
            DESTINATION share/icons/hicolor/${size}x${size}/apps COMPONENT program)
  endforeach()

  set(relaydoc share/doc/tallyon-relay)
  install(TARGETS tallyon-relay RUNTIME DESTINATION bin COMPONENT relay)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${built}/tallyon-relay/changelog.gz
                ${CMAKE_SOURCE_DIR}/relay/README.md
          DESTINATION ${relaydoc} COMPONENT relay)
  install(FILES ${built}/man/tallyon-relay.1.gz DESTINATION share/man/man1 COMPONENT relay)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/tallyon-relay.service DESTINATION lib/systemd/system COMPONENT relay)
  # /etc only in the package (a component install): a plain install to a
  # prefix of one's own never writes to the system's /etc.
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/tallyon-relay.conf ${CMAKE_SOURCE_DIR}/packaging/tokens
          DESTINATION /etc/tallyon-relay COMPONENT relay EXCLUDE_FROM_ALL)
endif()
