/*
 * Destruction resets the table to the real calls, not to the previous table.
 */
#include "support/SysCallOverride.h"

namespace sorvane::test {

SysCallOverride::SysCallOverride() = default;

SysCallOverride::~SysCallOverride() {
    sys::table() = sys::realTable();
}

} // namespace sorvane::test
