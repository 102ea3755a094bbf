#pragma once

#include "App/state/FileReveal.h"

#include <string>
#include <vector>

namespace sorvane::test {

// A file manager that is never there: the window's tests do not reveal. It
// notes each path it was asked to show, so a test sees a press that should
// not have happened.
class NoReveal final : public FileReveal {
  public:
    void reveal(const std::string& path, Failed) override { asked.push_back(path); }
    std::vector<std::string> asked;
};

} // namespace sorvane::test
