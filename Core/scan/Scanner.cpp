/*
 * Holds the scan entry point, which runs one ScanRun to completion and returns its result, and the
 * review-device name test.
 */
#include "Core/scan/Scanner.h"

#include "Core/base/UnicodeText.h"
#include "Core/scan/ScanRun.h"

namespace sorvane::Scanner {

bool matchesReviewDevicePattern(std::string_view name) {
    for (const std::string_view prefix : {"QD", "VORL", "ZM"}) {
        if (!name.starts_with(prefix)) continue;
        const auto rest = name.substr(prefix.size());
        const auto review = rest.find("Review");
        // Example: "ZM-Pad Review" leaves rest "-Pad Review"; "Review" is found with no line break
        // before it, so true.
        return review != std::string_view::npos && !UnicodeText::containsLineBreak(rest.substr(0, review));
    }
    return false;
}

ScanResult scan(ScanRequest request) {
    ScanRun run(std::move(request));
    return run.run();
}

} // namespace sorvane::Scanner
