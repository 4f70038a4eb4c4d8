# The browser build: engine (web backend), puzzle model and game, the page in platform/web, the
# resources a desktop build generated packed beside it, and the empty page start-up is measured
# against. Configured with emcmake by scripts/web.sh; the page lands at the build's top as
# index.html, index.js, index.wasm and index.data.

# Pictures, the sprite sheet and the sounds are drawn by desktop tools (rsvg-convert, sheetpack,
# the sound synthesiser): a desktop build's `resources` target makes them, and this build packs
# what it made.
set(TILVANE_HOST_RESOURCES "${CMAKE_SOURCE_DIR}/build/Resources"
    CACHE PATH "The Resources/ folder a desktop build generated (its `resources` target)")
# Where the page finds things in its file system: the packed resources (read-only), and the
# player's data directory, kept in the browser's IndexedDB.
set(TILVANE_WEB_RESOURCE_ROOT /resources)
set(TILVANE_WEB_DATA_DIR /data)

set(TILVANE_TESTS OFF)
set(TILVANE_BENCH OFF)

add_subdirectory(puzzle)
add_subdirectory(engine)
add_subdirectory(Classes)

# What the game loads, and nothing it does not: the stage files and fonts from the source tree,
# the generated pictures, particle and sounds. The map/ pictures are the editor's, which a page
# has no way into.
set(_root ${CMAKE_BINARY_DIR}/packed)
set(_stamp ${CMAKE_BINARY_DIR}/packed.stamp)
foreach(dir Image particle sound)
  if(NOT IS_DIRECTORY ${TILVANE_HOST_RESOURCES}/${dir})
    message(FATAL_ERROR "${TILVANE_HOST_RESOURCES}/${dir} is missing: build the desktop `resources` "
                        "target first (scripts/web.sh does), or point TILVANE_HOST_RESOURCES at it")
  endif()
endforeach()
file(GLOB_RECURSE _packed_sources CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/Resources/data/* ${CMAKE_SOURCE_DIR}/Resources/fonts/*
  ${TILVANE_HOST_RESOURCES}/Image/* ${TILVANE_HOST_RESOURCES}/particle/* ${TILVANE_HOST_RESOURCES}/sound/*)
option(TILVANE_WEB_PACK_RUNS "Pack the runs files of the large pictures too" OFF)
add_custom_command(
  OUTPUT ${_stamp}
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${CMAKE_SOURCE_DIR} -DHOST=${TILVANE_HOST_RESOURCES} -DROOT=${_root}
          -DRUNS=${TILVANE_WEB_PACK_RUNS} -P ${CMAKE_SOURCE_DIR}/cmake/TilvaneWebPack.cmake
  COMMAND ${CMAKE_COMMAND} -E touch ${_stamp}
  DEPENDS ${_packed_sources} ${CMAKE_SOURCE_DIR}/cmake/TilvaneWebPack.cmake
  COMMENT "Gathering the resources to pack"
  VERBATIM)
add_custom_target(web_resources DEPENDS ${_stamp})

# The link options every page of this build shares: no SDL port, no pthreads (the page must load
# from any static server, without cross-origin isolation), the heap grows as the stage list's
# pictures arrive, and the HTML is not minified (Debian's emscripten has no htmlmin).
set(TILVANE_WEB_LINK_OPTIONS -sALLOW_MEMORY_GROWTH=1 -sENVIRONMENT=web -sMINIFY_HTML=0)

# The resources travel as index.data, fetched beside the wasm while it compiles; embedded in the
# wasm instead they arrive only with it (measured slower to the first frame, so not the default).
option(TILVANE_WEB_EMBED_RESOURCES "Embed the resources in index.wasm instead of index.data" OFF)

# tilvane_web_page(<target>): the game's page: output name index, the resources packed as
# index.data, IndexedDB for the data directory and emscripten_fetch for the ranking service.
function(tilvane_web_page target)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME index SUFFIX .html
                                             RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  target_compile_definitions(${target} PRIVATE TILVANE_WEB_RESOURCE_ROOT="${TILVANE_WEB_RESOURCE_ROOT}"
                                               TILVANE_WEB_DATA_DIR="${TILVANE_WEB_DATA_DIR}")
  # tv_test_dump is the browser test's look at the screen (engine/testing/WebTestHook.cpp).
  if(TILVANE_WEB_EMBED_RESOURCES)
    set(_pack "SHELL:--embed-file ${_root}@${TILVANE_WEB_RESOURCE_ROOT}")
  else()
    set(_pack "SHELL:--preload-file ${_root}@${TILVANE_WEB_RESOURCE_ROOT}")
  endif()
  target_link_options(${target} PRIVATE ${TILVANE_WEB_LINK_OPTIONS} -sFETCH=1 -sFETCH_SUPPORT_INDEXEDDB=0 -lidbfs.js
                      "-sEXPORTED_FUNCTIONS=_main,_tv_test_dump" "-sEXPORTED_RUNTIME_METHODS=UTF8ToString" ${_pack})
  add_dependencies(${target} web_resources)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${_stamp})
endfunction()

if(EXISTS ${CMAKE_SOURCE_DIR}/platform/web/CMakeLists.txt)
  add_subdirectory(platform/web)
endif()
if(TARGET tilvane)
  tilvane_web_page(tilvane)
endif()

# The yardstick for the page's size and start-up: an emscripten page that draws one frame and
# does nothing else, built with the same options.
add_subdirectory(tests/web/empty)
# The render device's scenes, compared with the desktop device's by tests/web/device.mjs.
add_subdirectory(tests/web/device)
# The HTTP transport's cases in a page of their own, for the browser test.
add_subdirectory(tests/web/http)
