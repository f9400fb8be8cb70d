#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace quarn {

// The questions the download manager asks the user. Answers are asynchronous;
// each `done` is called at most once, on the main thread.
class DownloadPrompts {
public:
    virtual ~DownloadPrompts() = default;

    // Whether there is a window to host a save dialog.
    virtual bool hasPresentingWindow() const = 0;

    // A save dialog with the name field set to `name`, opened in `folder`,
    // that may create folders. Nothing when the user cancels.
    virtual void chooseSaveLocation(const std::string& name, const std::filesystem::path& folder,
                                    std::function<void(std::optional<std::filesystem::path>)> done) = 0;

    // A warning with the buttons "Cancel" (the default) and "Open"; true only
    // when the user chose "Open".
    virtual void confirmOpening(const std::string& message, const std::string& informativeText,
                                std::function<void(bool open)> done) = 0;
};

}  // namespace quarn
