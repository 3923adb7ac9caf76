# Pinyin tables for vt::PinyinInitials, generated from Unihan kHanyuPinlu and kMandarin
# (single characters), the Rime pinyin_simp word list (words) and tools/pinyin_phrases.txt.
set(VT_UNIHAN_READINGS /usr/share/unicode/Unihan_Readings.txt.bz2
    CACHE FILEPATH "Unihan_Readings.txt.bz2 (Debian package unicode-data)")
if(NOT EXISTS ${VT_UNIHAN_READINGS})
  message(FATAL_ERROR
    "Unihan readings not found at ${VT_UNIHAN_READINGS}. "
    "Install the Debian package unicode-data (apt-get install unicode-data) "
    "or set VT_UNIHAN_READINGS to the file.")
endif()
# Debian rime-data-pinyin-simp 0.0~git20230104.52b9c75-1 (Apache-2.0). Another version
# builds as well; its words may then give a few codes otherwise.
set(VT_PINYIN_WORDS /usr/share/rime-data/pinyin_simp.dict.yaml
    CACHE FILEPATH "pinyin_simp.dict.yaml (Debian package rime-data-pinyin-simp)")
set(VT_PINYIN_WORDS_SHA256 44e448cffab6ce2d280826a17842721e8e645c226787312251bb7a3f0b1e58b3)
if(NOT EXISTS ${VT_PINYIN_WORDS})
  message(FATAL_ERROR
    "Pinyin word list not found at ${VT_PINYIN_WORDS}. "
    "Install the Debian package rime-data-pinyin-simp (apt-get install rime-data-pinyin-simp) "
    "or set VT_PINYIN_WORDS to the file.")
endif()
file(SHA256 ${VT_PINYIN_WORDS} VT_PINYIN_WORDS_FOUND)
if(NOT VT_PINYIN_WORDS_FOUND STREQUAL VT_PINYIN_WORDS_SHA256)
  message(WARNING "${VT_PINYIN_WORDS} is not the version the pinyin tests were written against "
                  "(rime-data-pinyin-simp 0.0~git20230104.52b9c75-1): some codes may differ.")
endif()
find_program(VT_BZIP2 bzip2 REQUIRED)

add_executable(vt_gen_pinyin ${CMAKE_SOURCE_DIR}/tools/gen_pinyin.cpp)
target_link_libraries(vt_gen_pinyin PRIVATE Qt6::Core)

set(VT_PINYIN_TABLE ${CMAKE_BINARY_DIR}/generated/PinyinTable.inc)
set(VT_PINYIN_OURS ${CMAKE_SOURCE_DIR}/tools/pinyin_phrases.txt)
add_custom_command(
  OUTPUT ${VT_PINYIN_TABLE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND vt_gen_pinyin ${VT_BZIP2} ${VT_UNIHAN_READINGS} ${VT_PINYIN_WORDS} ${VT_PINYIN_OURS} ${VT_PINYIN_TABLE}
  DEPENDS vt_gen_pinyin ${VT_UNIHAN_READINGS} ${VT_PINYIN_WORDS} ${VT_PINYIN_OURS}
  COMMENT "Generating pinyin tables"
  VERBATIM)
target_sources(vtlogic PRIVATE ${VT_PINYIN_TABLE})
