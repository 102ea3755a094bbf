#pragma once

namespace sorvane {

// Seconds since the user's last input, for the automatic refresh: StorageModel
// reads it on the main thread at each 30-second tick and starts or keeps an
// automatic scan only after two idle minutes. NaN when unknown, which the
// refresh rule treats as "the user is active". Tests inject a fake.
class IdleTime {
  public:
    virtual ~IdleTime() = default;
    virtual double idleSeconds() = 0;
};

} // namespace sorvane
