# The WebAssembly build (emcmake cmake; scripts/build-web). The libraries come from the cache
# folder that scripts/build-web fills (NITRO_WEB_PREFIX); they get the same target names as the
# desktop build's pkg-config targets, so the layers link them the same way.
set(NITRO_WEB_PREFIX "" CACHE PATH "Folder of the libraries built for the web")
if(NOT NITRO_WEB_PREFIX OR NOT EXISTS "${NITRO_WEB_PREFIX}/lib/libSDL2.a")
  message(FATAL_ERROR "NITRO_WEB_PREFIX must name the web library folder (scripts/build-web makes it)")
endif()
set(NITRO_BUILD_TESTS OFF CACHE BOOL "" FORCE)
set(NITRO_BUILD_BENCH OFF CACHE BOOL "" FORCE)

# The simulation gives the same results as the desktop build: no contraction of a*b+c into one
# rounding, no fast math.
add_compile_options(-ffp-contract=off -fno-fast-math)

# Header-only libraries go in through folders of their own (never the whole of /usr/include,
# whose C library headers would replace emscripten's).
set(web_inc "${CMAKE_BINARY_DIR}/web-include")
file(MAKE_DIRECTORY "${web_inc}")
foreach(dir nlohmann glm stb)
  if(NOT EXISTS "${web_inc}/${dir}")
    file(CREATE_LINK "/usr/include/${dir}" "${web_inc}/${dir}" SYMBOLIC)
  endif()
endforeach()

function(nitro_web_lib name)
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  target_include_directories(${name} INTERFACE ${ARGN})
endfunction()

nitro_web_lib(nlohmann_json::nlohmann_json "${web_inc}")
nitro_web_lib(glm::glm "${web_inc}")
target_compile_definitions(glm::glm INTERFACE GLM_FORCE_PURE)
nitro_web_lib(PkgConfig::SDL2 "${NITRO_WEB_PREFIX}/include" "${NITRO_WEB_PREFIX}/include/SDL2")
target_link_libraries(PkgConfig::SDL2 INTERFACE "${NITRO_WEB_PREFIX}/lib/libSDL2.a")
nitro_web_lib(PkgConfig::SDL2_TTF "${NITRO_WEB_PREFIX}/include")
target_link_libraries(PkgConfig::SDL2_TTF INTERFACE "${NITRO_WEB_PREFIX}/lib/libSDL2_ttf.a"
                      "${NITRO_WEB_PREFIX}/lib/libfreetype.a")
nitro_web_lib(PkgConfig::EPOXY)  # WebGL 2 needs no loader
nitro_web_lib(PkgConfig::BULLET "${NITRO_WEB_PREFIX}/include/bullet")
target_link_libraries(PkgConfig::BULLET INTERFACE "${NITRO_WEB_PREFIX}/lib/libBulletDynamics.a"
                      "${NITRO_WEB_PREFIX}/lib/libBulletCollision.a" "${NITRO_WEB_PREFIX}/lib/libLinearMath.a")
nitro_web_lib(PkgConfig::OPENAL)  # emscripten's own OpenAL over Web Audio
target_link_options(PkgConfig::OPENAL INTERFACE -lopenal)
nitro_web_lib(PkgConfig::SQLITE3 "${NITRO_WEB_PREFIX}/include")
target_link_libraries(PkgConfig::SQLITE3 INTERFACE "${NITRO_WEB_PREFIX}/lib/libsqlite3.a")
add_library(Threads::Threads INTERFACE IMPORTED GLOBAL)

# WebGL 2 for every target: the renderer's calls (glBlitFramebuffer and the like) are linked in
# the Node build too, though it never opens a context.
set(NITRO_WEB_COMMON_LINK -sUSE_SDL=0 -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB
    -sMINIFY_HTML=0 -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2)

# The page (build-web/index.html, nitro-lanes.js, .wasm, .data) and the headless Node build
# (build-web/node/nitro-lanes.js) from the same objects.
function(nitro_web_targets)
  set(web "${CMAKE_SOURCE_DIR}/web")
  set_target_properties(nitro-lanes PROPERTIES SUFFIX ".js")
  set(fonts)
  foreach(f DejaVuSans.ttf DejaVuSans-Bold.ttf)
    list(APPEND fonts "SHELL:--preload-file /usr/share/fonts/truetype/dejavu/${f}@/usr/share/fonts/truetype/dejavu/${f}")
  endforeach()
  set(page_link ${NITRO_WEB_COMMON_LINK}
    -sENVIRONMENT=web -lidbfs.js
    "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/assets@/assets" ${fonts}
    "SHELL:--pre-js ${web}/pre.js"
    -sEXPORTED_RUNTIME_METHODS=[ccall,FS,IDBFS,ENV])
  target_link_options(nitro-lanes PRIVATE ${page_link} -sEXPORTED_FUNCTIONS=[_main,_nitro_web_steer])
  set_property(TARGET nitro-lanes APPEND PROPERTY LINK_DEPENDS "${web}/pre.js")
  foreach(dir "${CMAKE_BINARY_DIR}" "${CMAKE_BINARY_DIR}/allocs")
    foreach(f index.html page.js)
      add_custom_command(OUTPUT "${dir}/${f}"
        COMMAND ${CMAKE_COMMAND} -E copy "${web}/${f}" "${dir}/${f}" DEPENDS "${web}/${f}")
    endforeach()
  endforeach()
  add_custom_target(web-page ALL DEPENDS "${CMAKE_BINARY_DIR}/index.html" "${CMAKE_BINARY_DIR}/page.js")

  # Measuring builds, made only when asked for (bench/web_figures.py does): every allocation of
  # the wasm heap counted. The page (build-web/allocs/) is the game's own page; the Node program
  # (build-web/node/race-allocs.js) drives a steady race as the native race benchmark does.
  set(counter "${CMAKE_SOURCE_DIR}/bench/common/alloc_counter.cc")
  add_executable(nitro-lanes-allocs EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/src/app/main.cpp "${counter}")
  target_include_directories(nitro-lanes-allocs PRIVATE ${CMAKE_SOURCE_DIR}/bench)
  target_link_libraries(nitro-lanes-allocs PRIVATE nl_app)
  set_target_properties(nitro-lanes-allocs PROPERTIES OUTPUT_NAME nitro-lanes SUFFIX ".js"
    RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/allocs")
  target_link_options(nitro-lanes-allocs PRIVATE ${page_link}
    -sEXPORTED_FUNCTIONS=[_main,_nitro_web_steer,_nitro_alloc_count,_nitro_alloc_tell,_nitro_frame] --profiling-funcs)
  add_custom_target(web-page-allocs DEPENDS "${CMAKE_BINARY_DIR}/allocs/index.html" "${CMAKE_BINARY_DIR}/allocs/page.js")
  add_dependencies(nitro-lanes-allocs web-page-allocs)

  add_executable(race-allocs-node EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/bench/web/race_allocs.cpp
    ${CMAKE_SOURCE_DIR}/bench/common/race_run.cc "${counter}")
  target_include_directories(race-allocs-node PRIVATE ${CMAKE_SOURCE_DIR}/bench)
  target_link_libraries(race-allocs-node PRIVATE nl_app)
  set_target_properties(race-allocs-node PROPERTIES OUTPUT_NAME race-allocs SUFFIX ".js"
    RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/node")
  target_link_options(race-allocs-node PRIVATE ${NITRO_WEB_COMMON_LINK} -sENVIRONMENT=node -sNODERAWFS=1
    -sEXIT_RUNTIME=1 "SHELL:--pre-js ${web}/node-pre.js")

  add_executable(nitro-lanes-node ${CMAKE_SOURCE_DIR}/src/app/main.cpp)
  target_link_libraries(nitro-lanes-node PRIVATE nl_app)
  set_target_properties(nitro-lanes-node PROPERTIES OUTPUT_NAME nitro-lanes SUFFIX ".js"
    RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/node")
  target_link_options(nitro-lanes-node PRIVATE ${NITRO_WEB_COMMON_LINK} -sENVIRONMENT=node -sNODERAWFS=1
    -sEXIT_RUNTIME=1
    "SHELL:--pre-js ${web}/node-pre.js")
  set_property(TARGET nitro-lanes-node APPEND PROPERTY LINK_DEPENDS "${web}/node-pre.js")
endfunction()
