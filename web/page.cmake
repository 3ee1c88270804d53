# The web page: the pure modules and the show sequence compiled to WebAssembly
# by emscripten, with the page's own files, into site/ of this tree. Included
# from the top CMakeLists.txt in a tree configured with emscripten's toolchain:
# the native build's page/ (-DDAWN_WEB=ON), or ./web.sh's build-web/.

# -O2 whatever the build type, and the page keeps its assertions.
foreach(config DEBUG RELEASE RELWITHDEBINFO MINSIZEREL)
  set(CMAKE_CXX_FLAGS_${config} "")
endforeach()
add_compile_options(-O2)

# The page's one thread: no Threads::Threads (it would ask for wasm threads and
# SharedArrayBuffer), and the font is served uncompressed, so no zlib.
dawn_module(dawn_screen screen EXCLUDE psf_gunzip.cpp)
dawn_module(dawn_music music)
dawn_module(dawn_tune tune)
dawn_module(dawn_scenes scenes dawn_screen)

file(GLOB page_host_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/web/*.cpp)
set(site ${PROJECT_BINARY_DIR}/site)
add_executable(dawn_show ${page_host_sources}
  ${PROJECT_SOURCE_DIR}/app/show_sequence.cpp ${PROJECT_SOURCE_DIR}/app/simulated_show.cpp
  ${PROJECT_SOURCE_DIR}/app/show_output.cpp)
target_link_libraries(dawn_show PRIVATE dawn_scenes dawn_tune dawn_screen dawn_music)
set_target_properties(dawn_show PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${site})
# Only the font's reader catches an exception (a damaged font); elsewhere a
# throw is a programming error, and ASYNCIFY's waits must not unwind through
# the exception wrappers.
set_property(SOURCE ${PROJECT_SOURCE_DIR}/screen/psf_font.cpp ${PROJECT_SOURCE_DIR}/screen/cp437.cpp
  ${PROJECT_SOURCE_DIR}/web/psf_gunzip_none.cpp
  APPEND PROPERTY COMPILE_OPTIONS -fexceptions)
target_link_options(dawn_show PRIVATE -O2 -fexceptions
  -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536 -sMODULARIZE=1 -sEXPORT_NAME=createDawnShow
  -sENVIRONMENT=web -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=0 -sFILESYSTEM=0
  -sEXPORTED_RUNTIME_METHODS=ccall,UTF8ToString)

# The page's files beside the program, and the console font --window reads.
file(GLOB page_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/web/*.html
  ${PROJECT_SOURCE_DIR}/web/*.js)
find_file(DAWN_CONSOLE_FONT NAMES default8x16.psf.gz default8x16.psfu.gz
  PATHS /usr/share/consolefonts /usr/share/kbd/consolefonts NO_DEFAULT_PATH
  NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(site_files ${site}/default8x16.psf)
add_custom_command(OUTPUT ${site}/default8x16.psf
  COMMAND gzip -dc ${DAWN_CONSOLE_FONT} > ${site}/default8x16.psf
  DEPENDS ${DAWN_CONSOLE_FONT} VERBATIM)
foreach(file ${page_files})
  get_filename_component(name ${file} NAME)
  add_custom_command(OUTPUT ${site}/${name} COMMAND ${CMAKE_COMMAND} -E copy ${file} ${site}/${name}
    DEPENDS ${file} VERBATIM)
  list(APPEND site_files ${site}/${name})
endforeach()
add_custom_target(dawn_page_files ALL DEPENDS ${site_files})
