# Fails when code outside platform/ includes SDL, FreeType, fontconfig, a
# codec or a protocol library (the WebSocket server's, speech-dispatcher's):
# the engine, commands, screens and programs reach them only through the
# platform layer's own interfaces.
file(GLOB_RECURSE sources
  ${SOURCE_DIR}/engine/*.cpp ${SOURCE_DIR}/engine/*.h
  ${SOURCE_DIR}/commands/*.cpp ${SOURCE_DIR}/commands/*.h
  ${SOURCE_DIR}/screens/*.cpp ${SOURCE_DIR}/screens/*.h
  ${SOURCE_DIR}/reader/*.cpp ${SOURCE_DIR}/reader/*.h
  ${SOURCE_DIR}/apps/*.cpp ${SOURCE_DIR}/apps/*.h
  ${SOURCE_DIR}/web/*.cpp ${SOURCE_DIR}/web/*.h
  ${SOURCE_DIR}/tools/*.cpp ${SOURCE_DIR}/tools/*.h)
set(offenders "")
foreach(source IN LISTS sources)
  file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](SDL|libspeechd|speech-dispatcher/|boost/beast|boost/asio|ft2build|freetype|fontconfig|png|jpeglib|vorbis|ogg|mpg123|sndfile|tiffio|tiff|zlib)")
  if(lines)
    list(APPEND offenders "${source}: ${lines}")
  endif()
endforeach()
if(offenders)
  message(FATAL_ERROR "kit headers outside platform/:\n${offenders}")
endif()
