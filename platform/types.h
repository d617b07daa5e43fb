// Basic types shared by the system-service, graphics, audio and codec
// declarations of this folder.
#pragma once

#include <cstddef>
#include <cstdint>

using SceUID = int;
using SceSize = unsigned int;
using SceUInt = unsigned int;
using SceOff = int64_t;
using SceMode = int;
