# Barcodes on goods labels are encoded by zint (Debian libzint-dev ships no pkg-config file).
find_path(VT_ZINT_INCLUDE_DIR zint.h REQUIRED)
find_library(VT_ZINT_LIBRARY zint REQUIRED)
target_include_directories(vtlogic PRIVATE ${VT_ZINT_INCLUDE_DIR})
target_link_libraries(vtlogic PUBLIC ${VT_ZINT_LIBRARY})
