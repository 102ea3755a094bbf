#include "Core/platform/SystemChangeSource.h"

namespace sorvane {

std::unique_ptr<ChangeSource> SystemChangeSource::make(const std::string&) {
    return nullptr;
}

} // namespace sorvane
