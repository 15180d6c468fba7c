# The Debian package: cmake --build build --target package (or ./package) writes
# varnok_<version>_<arch>.deb into the build folder. The files come from packaging/.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME varnok)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "Varnok developers <maintainers@varnok.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "складской учёт торговой фирмы в рублях (Qt 6, SQLite)")
set(CPACK_PACKAGE_DESCRIPTION "\
Программа складского учета «Варнок»: товары по складам и группам,
документы прихода и расхода с НДС и налогом с продаж, остатки, кассовая
книга и денежные регистры, печать счетов-фактур, накладных, приходных
кассовых ордеров и отчётов за период.
.
varnok-cli создаёт, заполняет, проверяет и печатает базу данных без окна.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries come from dpkg-shlibdeps; the fonts the printed forms are measured in and the
# Russian texts of Qt's own dialogs are not libraries, so they are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libpq5 is opened when a server is first used and libxlsxwriter4 when a workbook is first
# written, so the library scan does not see them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation2, libpq5, libxlsxwriter4")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
# Only what the install rules name goes in: no tests, no build tools.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};ALL;/")
include(CPack)
