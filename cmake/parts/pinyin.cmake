# GBK -> pinyin syllable table for vt::PinyinInitials, generated from Unihan kHanyuPinlu and kMandarin.
set(VT_UNIHAN_READINGS /usr/share/unicode/Unihan_Readings.txt.bz2
    CACHE FILEPATH "Unihan_Readings.txt.bz2 (Debian package unicode-data)")
if(NOT EXISTS ${VT_UNIHAN_READINGS})
  message(FATAL_ERROR
    "Unihan readings not found at ${VT_UNIHAN_READINGS}. "
    "Install the Debian package unicode-data (apt-get install unicode-data) "
    "or set VT_UNIHAN_READINGS to the file.")
endif()
find_program(VT_BZIP2 bzip2 REQUIRED)

add_executable(vt_gen_pinyin ${CMAKE_SOURCE_DIR}/tools/gen_pinyin.cpp)
target_link_libraries(vt_gen_pinyin PRIVATE Qt6::Core)

set(VT_PINYIN_TABLE ${CMAKE_BINARY_DIR}/generated/PinyinTable.inc)
add_custom_command(
  OUTPUT ${VT_PINYIN_TABLE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND vt_gen_pinyin ${VT_BZIP2} ${VT_UNIHAN_READINGS} ${VT_PINYIN_TABLE}
  DEPENDS vt_gen_pinyin ${VT_UNIHAN_READINGS}
  COMMENT "Generating pinyin table from ${VT_UNIHAN_READINGS}"
  VERBATIM)
target_sources(vtlogic PRIVATE ${VT_PINYIN_TABLE})
