#include "platform/RandomSource.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <unistd.h>

namespace lunotar {

namespace {

// getentropy(3) refuses requests above this size.
constexpr std::size_t maximumRequest = 256;

std::int32_t fillFromKernel(void* bytes, std::size_t count) {
    auto* out = static_cast<unsigned char*>(bytes);
    while (count > 0) {
        const std::size_t chunk = std::min(count, maximumRequest);
        if (getentropy(out, chunk) != 0) {
            // A failure must never read as success, even if errno was left unset.
            const int error = errno;
            return error != 0 ? error : EIO;
        }
        out += chunk;
        count -= chunk;
    }
    return 0;
}

} // namespace

RandomSource systemRandomSource() {
    return fillFromKernel;
}

} // namespace lunotar
