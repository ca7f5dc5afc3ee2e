// The identity this build was given (a digest of its sources and flags),
// defined by a source file the build writes (cmake/build_id_write.cmake) and
// linked only into what runs the engine: the programs and the library. They
// give it to SycSetBuildId (kernel/static_data.h) before an image is mapped.
#pragma once

const char* SycThisBuildId();
