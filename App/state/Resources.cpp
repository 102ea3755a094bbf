#include "App/state/Resources.h"

#include <QtGlobal>

#include <mutex>

// Outside any namespace: the macro declares the generated registration function.
static void registerSorvaneResources() {
    Q_INIT_RESOURCE(sorvane);
}

namespace sorvane {

void loadResources() {
    static std::once_flag once;
    std::call_once(once, registerSorvaneResources);
}

} // namespace sorvane
