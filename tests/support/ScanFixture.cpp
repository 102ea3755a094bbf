/*
 * Defines the fixed run identifier and the recording handlers. Each handler captures `this`, so it
 * must not outlive its fixture.
 */
#include "support/ScanFixture.h"

namespace sorvane::test {

const Uuid fixedRunID = *Uuid::parse("0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9");

Scanner::ScanProgress ScanFixture::progressHandler() {
    return [this](const std::string& message) {
        progress.push_back(message);
        if (onProgress) onProgress(message);
    };
}

Scanner::ScanDiscovered ScanFixture::discoveredHandler() {
    return [this](const StorageItem& item) {
        streamed.push_back(item);
        if (onDiscovered) onDiscovered(item);
    };
}

std::map<std::string, StorageItem> ScanFixture::byPath(const std::vector<StorageItem>& items) {
    std::map<std::string, StorageItem> map;
    for (const auto& item : items)
        EXPECT_TRUE(map.emplace(item.url, item).second) << "twice: " << item.url;
    return map;
}

} // namespace sorvane::test
