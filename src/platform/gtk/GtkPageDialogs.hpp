#pragma once

#include "tabs/PageDialogs.hpp"

namespace quarn {

// A page's dialogs as GTK dialogs modal to the tab's window (GTK 4.8 has no
// sheets): alerts are message dialogs with their fields in the message area,
// files are chosen with the desktop's file chooser. Nothing waits in a nested
// main loop; each answer comes from the dialog's response.
class GtkPageDialogs : public PageDialogs {
public:
    // Widget names of the alerts and their fields, for tests and accessibility tools.
    static constexpr const char* alertName = "page-dialog";
    static constexpr const char* textFieldName = "page-dialog-text";
    static constexpr const char* userFieldName = "page-dialog-user";
    static constexpr const char* passwordFieldName = "page-dialog-password";

    void runAlert(WindowHandle& window, Alert alert, std::function<void(Answer)> done) override;
    void chooseFiles(WindowHandle& window, FileRequest request,
                     std::function<void(std::optional<std::vector<std::filesystem::path>>)> done) override;
};

}  // namespace quarn
