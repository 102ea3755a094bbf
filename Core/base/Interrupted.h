#pragma once

#include <cerrno>

namespace sorvane {

// Makes a system call again for as long as a signal interrupts it (-1 with EINTR):
// an interruption is no answer of the call. Returns its first other result, with
// errno as that call left it.
template <typename Call> auto retryInterrupted(Call&& call) {
    auto result = call();
    while (result == -1 && errno == EINTR)
        result = call();
    return result;
}

} // namespace sorvane
