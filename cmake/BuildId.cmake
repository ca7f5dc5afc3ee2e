# The identity of the build, linked into the programs and the libraries that
# run the engine (talivo_build_id, an object library): static-data images
# they save record it, and those they map must carry the same. The library
# calls SycThisBuildId(), so that its object is taken from a static archive
# too.
file(GLOB_RECURSE talivo_id_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/*.cc
     ${PROJECT_SOURCE_DIR}/src/*.h)
set(talivo_build_id_cc ${PROJECT_BINARY_DIR}/generated/build_id.cc)
set(talivo_id_flags "${CMAKE_BUILD_TYPE} ${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION} \
sanitize=${TALIVO_SANITIZE} tsan=${TALIVO_TSAN} fuzz=${TALIVO_FUZZ} ${CMAKE_CXX_FLAGS}")
add_custom_command(
  OUTPUT ${talivo_build_id_cc}
  COMMAND ${CMAKE_COMMAND} -DSRC=${PROJECT_SOURCE_DIR}/src -DOUT=${talivo_build_id_cc}
          "-DFLAGS=${talivo_id_flags}" -P ${PROJECT_SOURCE_DIR}/cmake/build_id_write.cmake
  DEPENDS ${talivo_id_sources} ${PROJECT_SOURCE_DIR}/cmake/build_id_write.cmake
  COMMENT "Digest of the build's sources"
  VERBATIM)
add_library(talivo_build_id OBJECT ${talivo_build_id_cc})
target_include_directories(talivo_build_id PRIVATE ${PROJECT_SOURCE_DIR}/src)
foreach(prog wsyc mirsrv talivo talivo_lib talivo_lib_code)
  target_link_libraries(${prog} PRIVATE talivo_build_id)
endforeach()
