#pragma once

#include "App/state/FileReveal.h"

#include <string>

namespace sorvane::test {

// A file manager that is never there: the window's tests do not reveal.
class NoReveal final : public FileReveal {
  public:
    void reveal(const std::string&, Failed) override {}
};

} // namespace sorvane::test
