#pragma once

#include <sys/types.h>

// The part of the copy engine that differs between operating systems: one
// source per system (CopyEngine_linux.cpp), chosen by the build.
namespace kelvarin::platform::detail {

// Moves a regular file's data from `in` to `out` (both open, `out` empty).
// 0 on success, else the errno of the failure.
int copyFileData(int in, int out, off_t size);

}  // namespace kelvarin::platform::detail
