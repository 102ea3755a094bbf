#pragma once

namespace sorvane::Scanner {

class ScanRun;

// The middle of a scan: walks the discovery roots within half the time left,
// admits the recognised folders it found in that order, then reports the large
// folders of ordinary files it summed. Works through the run's operations only.
void discover(ScanRun& run);

} // namespace sorvane::Scanner
