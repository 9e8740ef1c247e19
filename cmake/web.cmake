# The web build's page files from the sealcast target: sealcast.js, sealcast.wasm and sealcast.data (the
# assets and the DejaVu fonts, packaged at the paths the desktop reads them from) in SEALCAST_WEB_OUT.

set(SEALCAST_WEB_OUT "${CMAKE_SOURCE_DIR}/build/web" CACHE PATH "Folder of the served web build")
set(SEALCAST_FONT_DIR "/usr/share/fonts/truetype/dejavu")
set(SEALCAST_FONTS DejaVuSans.ttf DejaVuSans-Bold.ttf DejaVuSans-Oblique.ttf DejaVuSans-BoldOblique.ttf)

set(web_packaged "${CMAKE_SOURCE_DIR}/assets@/assets")
file(GLOB_RECURSE web_inputs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/*)
foreach(font ${SEALCAST_FONTS})
  if(EXISTS "${SEALCAST_FONT_DIR}/${font}")
    list(APPEND web_packaged "${SEALCAST_FONT_DIR}/${font}@${SEALCAST_FONT_DIR}/${font}")
    list(APPEND web_inputs "${SEALCAST_FONT_DIR}/${font}")
  endif()
endforeach()
list(TRANSFORM web_packaged PREPEND "SHELL:--preload-file ")
list(APPEND web_inputs ${CMAKE_SOURCE_DIR}/platform/host_web.js)

# What SDL2's Emscripten backends call from their inline JavaScript, from a file (a "$" would not
# survive the command line).
set(web_library_funcs "${CMAKE_BINARY_DIR}/web_library_funcs.json")
file(WRITE "${web_library_funcs}" "[\"\$autoResumeAudioContext\", \"\$dynCall\"]\n")

set_target_properties(sealcast PROPERTIES
  SUFFIX ".js"
  RUNTIME_OUTPUT_DIRECTORY "${SEALCAST_WEB_OUT}"
  LINK_DEPENDS "${web_inputs}")
target_link_options(sealcast PRIVATE
  -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB
  -sFORCE_FILESYSTEM=1 -lidbfs.js
  "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${web_library_funcs}"
  "-sEXPORTED_FUNCTIONS=_main,_sealcast_store_json,_sealcast_frame_count"
  "-sEXPORTED_RUNTIME_METHODS=ccall,cwrap,FS,UTF8ToString"
  "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/platform/host_web.js"
  ${web_packaged})
