# The Debian packages (scripts/package.sh runs cpack in the build folder):
#   tallyon_<version>_amd64.deb        the program, its tools and the report driver
#   tallyon-relay_<version>_amd64.deb  the reference relay as a service
# Library dependencies come from dpkg-shlibdeps; what the program loads by
# name at run time (libzint, and libxlsxwriter, libzip and libmdb, see
# src/app/CMakeLists.txt) is added here from the packages that own them.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tallyon)
set(CPACK_PACKAGE_VENDOR "Tallyon developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Tallyon developers <tallyon@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL program relay)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME tallyon)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SECTION misc)
set(CPACK_COMPONENT_PROGRAM_DESCRIPTION "member cards and billing for a small shop
Tallyon keeps the members of a small shop (salon, car wash, laundry,
cafe) with their stored-value balance and points, enters consumption
bills charged to that balance, tops balances up, and prints receipts
and lists from report templates. The screens speak Chinese.
.
Each user's database, settings, templates and backups are kept in the
user's own data and config folders (~/.local/share/tallyon,
~/.config/tallyon), made from the shipped copies at the first start.")
set(loaded_libraries "")
if(TALLYON_ZINT_LIBRARY)
  list(APPEND loaded_libraries ${TALLYON_ZINT_LIBRARY})
endif()
list(APPEND loaded_libraries ${TALLYON_ONDEMAND_LIBRARIES})
set(loaded_packages "")
foreach(library ${loaded_libraries})
  get_filename_component(library_file ${library} REALPATH)
  execute_process(COMMAND dpkg-query -S ${library_file} OUTPUT_VARIABLE owner ERROR_QUIET
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REGEX REPLACE "[:,].*" "" owner "${owner}")
  if(owner)
    list(APPEND loaded_packages ${owner})
  endif()
endforeach()
if(loaded_packages)
  list(JOIN loaded_packages ", " depends)
  set(CPACK_DEBIAN_PROGRAM_PACKAGE_DEPENDS ${depends})
endif()
set(CPACK_DEBIAN_PROGRAM_PACKAGE_RECOMMENDS "fonts-wqy-microhei, fonts-noto-cjk, qt6-translations-l10n")

set(CPACK_DEBIAN_RELAY_PACKAGE_NAME tallyon-relay)
set(CPACK_DEBIAN_RELAY_PACKAGE_SECTION net)
set(CPACK_COMPONENT_RELAY_DESCRIPTION "relay and QR landing page for Tallyon shops
The reference relay to which Tallyon shops keep an outgoing connection,
and the landing page that phones open when they scan a shop's QR codes.
It runs as the systemd service tallyon-relay under a user of its own,
listening on loopback behind a reverse proxy that terminates TLS.")
set(CPACK_DEBIAN_RELAY_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/conffiles)

include(CPack)
