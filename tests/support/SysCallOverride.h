#pragma once

#include "Core/platform/SysCalls.h"

namespace sorvane::test {

// Swaps the core's system-call table for the lifetime of the object, so a test
// can make one call fail or return short; restores the real calls afterwards.
class SysCallOverride {
  public:
    SysCallOverride();
    ~SysCallOverride();
    SysCallOverride(const SysCallOverride&) = delete;
    SysCallOverride& operator=(const SysCallOverride&) = delete;

    sys::Table& table() { return sys::table(); }
};

} // namespace sorvane::test
