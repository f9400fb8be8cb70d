/*
 * Stands in for the save dialog and the warning before opening a file. Each request stores its
 * texts and its callback and returns at once, so the code under test stays in its waiting state
 * until the test calls answerSaveDialog or answerWarning.
 */
#pragma once

#include "tabs/DownloadPrompts.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace quarn::test {

// Records the questions; the test answers them when it likes.
class FakeDownloadPrompts : public DownloadPrompts {
public:
    bool hasWindow = true;

    int saveDialogs = 0;
    std::string shownName;
    std::filesystem::path shownFolder;
    // Empty until the first dialog is asked for; calling it before then throws
    // std::bad_function_call.
    std::function<void(std::optional<std::filesystem::path>)> answerSaveDialog;

    int warnings = 0;
    std::string warningMessage;
    std::string warningInformativeText;
    std::function<void(bool)> answerWarning;

    bool hasPresentingWindow() const override { return hasWindow; }
    void chooseSaveLocation(const std::string& name, const std::filesystem::path& folder,
                            std::function<void(std::optional<std::filesystem::path>)> done) override {
        // The counter covers all requests, but the fields keep just the latest one: a second
        // dialog replaces the callback of the first.
        ++saveDialogs;
        shownName = name;
        shownFolder = folder;
        answerSaveDialog = std::move(done);
    }
    void confirmOpening(const std::string& message, const std::string& informativeText,
                        std::function<void(bool)> done) override {
        ++warnings;
        warningMessage = message;
        warningInformativeText = informativeText;
        answerWarning = std::move(done);
    }
};

}  // namespace quarn::test
