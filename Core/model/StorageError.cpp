/*
 * Builds the user message for each storage error case once, when the error is constructed.
 */
#include "Core/model/StorageError.h"

namespace sorvane {

namespace {

// For command, the carried text is returned unchanged. Every other case ignores the text and
// returns a fixed sentence.
std::string messageFor(StorageError::Case errorCase, const std::string& text) {
    switch (errorCase) {
    case StorageError::Case::command:
        return text;
    case StorageError::Case::unsafePath:
        return "This path is no longer a recognized cleanup target. Scan again.";
    case StorageError::Case::changed:
        return "This item changed after the scan. Scan again before cleaning it.";
    case StorageError::Case::incomplete:
        return "This item could not be fully inspected. It has been kept.";
    case StorageError::Case::cancelled:
        return "The operation was stopped.";
    case StorageError::Case::simulatorUnavailable:
        return "The simulator inventory is unavailable. Nothing was deleted.";
    case StorageError::Case::simulatorRunning:
        return "This simulator is running or its state is unknown. It has been kept.";
    }
    // Reached only for a value outside the listed cases, which yields an empty message.
    return {};
}

} // namespace

StorageError::StorageError(Case errorCase, std::string text)
    : case_(errorCase), text_(std::move(text)), message_(messageFor(case_, text_)) {}

} // namespace sorvane
