/*
 * Defines an exception that carries a case and, for command only, a text. The constructor is
 * private, so callers build the error through the named factories. The message returned by what()
 * and errorDescription() is fixed at construction from the case and the text.
 */
#pragma once

#include <exception>
#include <string>

namespace sorvane {

// The error of re-inspection, planning and the simulator command; what() is the user message.
class StorageError : public std::exception {
  public:
    enum class Case {
        command,
        unsafePath,
        changed,
        incomplete,
        cancelled,
        simulatorUnavailable,
        simulatorRunning
    };

    // Only command takes text; every other factory leaves the text empty.
    static StorageError command(std::string text) { return StorageError(Case::command, std::move(text)); }
    static StorageError unsafePath() { return StorageError(Case::unsafePath); }
    static StorageError changed() { return StorageError(Case::changed); }
    static StorageError incomplete() { return StorageError(Case::incomplete); }
    static StorageError cancelled() { return StorageError(Case::cancelled); }
    static StorageError simulatorUnavailable() { return StorageError(Case::simulatorUnavailable); }
    static StorageError simulatorRunning() { return StorageError(Case::simulatorRunning); }

    Case errorCase() const { return case_; }
    // The carried text of `command`; empty for every other case.
    const std::string& text() const { return text_; }
    const std::string& errorDescription() const { return message_; }
    // Returns a pointer into message_, which stays valid only while this error object lives.
    const char* what() const noexcept override { return message_.c_str(); }

    // Equality ignores message_, because the message follows from the case and the text.
    friend bool operator==(const StorageError& a, const StorageError& b) {
        return a.case_ == b.case_ && a.text_ == b.text_;
    }

  private:
    explicit StorageError(Case errorCase, std::string text = {});

    Case case_;
    std::string text_;
    std::string message_;
};

} // namespace sorvane
