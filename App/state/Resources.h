#pragma once

namespace sorvane {

// Registers the compiled-in resources (the information list, the icons). They
// live in a static library, whose registration the linker drops unless some
// code refers to it: every reader of a ":/" path calls this first.
void loadResources();

} // namespace sorvane
