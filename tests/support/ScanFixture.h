#pragma once

#include "Core/base/ScanCancellation.h"
#include "Core/base/Uuid.h"
#include "Core/model/StorageItem.h"
#include "Core/scan/Scanner.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace sorvane::test {

// The run identifier every fixture scan gets.
extern const Uuid fixedRunID;

// What a scan test needs around the scan: a fixture home, a clock the test sets,
// a fixed run identifier, and the texts and items the scan streams.
class ScanFixture : public ::testing::Test {
  protected:
    TempDir dir;
    std::string home = dir.makeDir("home");
    Date base = std::chrono::system_clock::now();
    Date clock = base;
    // Read with the user's own rights, whoever runs the tests.
    Scanner::ScanEnvironment environment{[this] { return clock; }, [] { return fixedRunID; },
                                         [] { return false; }};
    ScanCancellation cancellation;
    std::vector<std::string> progress;
    std::vector<StorageItem> streamed;
    std::function<void(const StorageItem&)> onDiscovered;
    std::function<void(const std::string&)> onProgress;

    // Record into progress and streamed, then call onProgress / onDiscovered when set.
    Scanner::ScanProgress progressHandler();
    Scanner::ScanDiscovered discoveredHandler();

    // Items by URL; a URL met twice fails the test.
    static std::map<std::string, StorageItem> byPath(const std::vector<StorageItem>& items);
};

} // namespace sorvane::test
