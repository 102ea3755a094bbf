/*
 * Reads from getrandom until the span is full, accumulating partial reads. If getrandom fails, it
 * fills the rest from std::random_device.
 */
#include "Core/base/RandomBytes.h"

#include "Core/base/Interrupted.h"

#include <cerrno>
#include <random>
#include <sys/random.h>

namespace sorvane {

void fillRandomBytes(std::span<std::uint8_t> bytes) {
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got =
            retryInterrupted([&] { return getrandom(bytes.data() + filled, bytes.size() - filled, 0); });
        // A return of 0 adds nothing and loops again.
        if (got > 0) {
            filled += static_cast<std::size_t>(got);
        } else if (got < 0) {
            std::random_device device;
            for (; filled < bytes.size(); ++filled)
                bytes[filled] = static_cast<std::uint8_t>(device());
        }
    }
}

} // namespace sorvane
