#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quarn {

class WindowHandle;

// The dialogs a page raises, shown modal to the window holding its tab (the
// platform implements them with GTK; tests use a fake). Every answer is
// asynchronous and given once, on the main thread.
class PageDialogs {
public:
    // An alert: a message, an explanation, buttons in order and perhaps fields.
    struct Alert {
        enum class Fields {
            none,
            text,    // one text field, holding `text` at first
            signIn,  // a user-name field above a password field
        };
        std::string messageText;
        std::string informativeText;
        std::vector<std::string> buttons;  // the first one confirms
        Fields fields = Fields::none;
        std::string text;                  // Fields::text: the field's first value
        std::string userPlaceholder;       // Fields::signIn
        std::string passwordPlaceholder;   // Fields::signIn
    };
    struct Answer {
        // The button pressed, by its place in `buttons`; nothing when the dialog went without one.
        std::optional<size_t> button;
        std::string text;      // Fields::text, as the field then stood
        std::string user;      // Fields::signIn
        std::string password;  // Fields::signIn
    };
    struct FileRequest {
        bool allowsMultipleSelection = false;
        bool allowsDirectories = false;
        std::string message;
    };

    virtual ~PageDialogs() = default;

    virtual void runAlert(WindowHandle& window, Alert alert, std::function<void(Answer)> done) = 0;
    // The chosen files in the dialog's order; nothing when the user cancels.
    virtual void chooseFiles(WindowHandle& window, FileRequest request,
                             std::function<void(std::optional<std::vector<std::filesystem::path>>)> done) = 0;
};

}  // namespace quarn
