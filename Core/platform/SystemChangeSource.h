#pragma once

#include "Core/platform/ChangeSource.h"

#include <memory>
#include <string>

namespace sorvane {

// The production change source. Null when this process cannot watch the file
// system; every rescan is then a full one.
class SystemChangeSource {
  public:
    static std::unique_ptr<ChangeSource> make(const std::string& root);
};

} // namespace sorvane
