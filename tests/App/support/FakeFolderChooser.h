#pragma once

#include "App/sheets/FolderChooser.h"

#include <string>
#include <utility>
#include <vector>

namespace sorvane::test {

// A folder chooser the test answers: it remembers what asked and confirms or
// cancels when told.
class FakeFolderChooser final : public FolderChooser {
  public:
    void choose(QWidget& sheet, Chosen chosen) override {
        ++opened;
        over = &sheet;
        pending_ = std::move(chosen);
    }

    // The user confirms these folders, in this order.
    void confirm(const std::vector<std::string>& paths) {
        if (auto chosen = std::exchange(pending_, nullptr)) chosen(paths);
    }
    void cancel() { pending_ = nullptr; }

    int opened = 0;
    QWidget* over = nullptr;

  private:
    Chosen pending_;
};

} // namespace sorvane::test
