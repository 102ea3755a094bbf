#include "Core/ScanRun.h"

namespace sorvane::Scanner {

// Walking the discovery roots for project outputs, workspaces and large folders
// of ordinary files is not done yet: a scan measures the known locations only.
void ScanRun::walk() {}

} // namespace sorvane::Scanner
