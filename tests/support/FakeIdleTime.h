#pragma once

#include "App/state/IdleTime.h"

#include <limits>

namespace sorvane::test {

// Idle time a test sets; unknown until it does.
class FakeIdleTime final : public IdleTime {
  public:
    double seconds = std::numeric_limits<double>::quiet_NaN();
    double idleSeconds() override { return seconds; }
};

} // namespace sorvane::test
