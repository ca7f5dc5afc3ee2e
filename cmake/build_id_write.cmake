# cmake -DSRC=DIR -DOUT=FILE -DFLAGS=TEXT -P build_id_write.cmake
# Writes OUT, a source file that gives the programs the identity of this
# build: a digest of every source under SRC and of the build's flags. A
# static-data image records it and is mapped only by the same build. OUT is
# rewritten only when the digest changes.
file(GLOB_RECURSE sources ${SRC}/*.cc ${SRC}/*.h)
list(SORT sources)
set(all "${FLAGS}")
foreach(f ${sources})
  file(SHA256 ${f} h)
  file(RELATIVE_PATH rel ${SRC} ${f})
  string(APPEND all "\n${rel} ${h}")
endforeach()
string(SHA256 id "${all}")
set(text "// Written by the build (cmake/build_id_write.cmake): the identity of this build.
#include \"kernel/build_id.h\"
#include \"kernel/static_data.h\"

const char* SycThisBuildId() { return \"${id}\"; }

namespace {
const bool kBuildIdSet = (SycSetBuildId(SycThisBuildId()), true);
}  // namespace
")
if(EXISTS ${OUT})
  file(READ ${OUT} old)
endif()
if(NOT old STREQUAL text)
  file(WRITE ${OUT} "${text}")
endif()
