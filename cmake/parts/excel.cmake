# Excel workbooks: libxlsxwriter writes .xlsx, minizip reads .xlsx, FreeXL reads .xls.
# libxlsxwriter on Debian uses the system minizip, so the two share one zip library.
# Never add QuaZip to a binary with libxlsxwriter: its bundled zip functions clash.
pkg_check_modules(XLSXWRITER REQUIRED IMPORTED_TARGET xlsxwriter)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
pkg_check_modules(FREEXL REQUIRED IMPORTED_TARGET freexl)
target_link_libraries(vtlogic PUBLIC PkgConfig::XLSXWRITER PkgConfig::MINIZIP PkgConfig::FREEXL)
