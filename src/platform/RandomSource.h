#pragma once

#include "engine/SecureGenerator.h"

namespace lunotar {

// The kernel's secure random source through getentropy(3), in chunks of at most
// 256 bytes. Returns errno (never 0) when the kernel refuses.
RandomSource systemRandomSource();

} // namespace lunotar
