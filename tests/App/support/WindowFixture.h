#pragma once

#include "App/state/StorageModel.h"
#include "App/theme/DisplaySettings.h"
#include "App/window/ContentView.h"
#include "support/FakeFolderChooser.h"
#include "support/ModelHarness.h"
#include "support/NoReveal.h"

#include <QProcessEnvironment>
#include <QTest>

#include <memory>

namespace sorvane::test {

// The window over a real model, as the application builds it: scans run on the
// harness's fake scanner, the folder chooser is one the test answers.
struct WindowFixture {
    ModelHarness harness;
    DisplaySettings display{QProcessEnvironment()};
    NoReveal reveal;
    FakeFolderChooser folders;
    std::unique_ptr<StorageModel> model;
    std::unique_ptr<ContentView> view;

    WindowFixture() {
        model = harness.makeModel();
        view = std::make_unique<ContentView>(
            *model, ContentView::Context{display, reveal, [this] { return harness.now(); }, &folders});
        view->resize(1100, 760);
        view->show();
    }

    // A whole scan that ends with `result`.
    bool scan(const ScanResult& result) {
        harness.scanner->setResult(result);
        model->scan();
        return QTest::qWaitFor([&] { return !model->busy(); });
    }
};

} // namespace sorvane::test
