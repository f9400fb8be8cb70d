#pragma once

#include "base/Point.hpp"
#include "base/Url.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quarn {

class WebPage;

// The on-screen window showing a window state, as the model and its tabs see
// it: the GTK window implements it (platform/gtk), tests use a fake. Main
// thread only. The window state holds it weakly; its owner is the window's
// controller.
//
// The panels and alerts are window-modal and asynchronous: the completion runs
// later on the main loop, once, also when the user cancels, and not at all
// when the window goes first.
class WindowHandle {
public:
    // What a file panel offers, by content type.
    enum class FileType { html, pdf, image, plainText, webArchive, xml, json, png, markdown };

    struct OpenPanel {
        std::vector<FileType> types;  // in the order offered
        bool multipleFiles = false;
        std::string message;  // a line above the files; may be empty
    };

    struct SavePanel {
        std::string suggestedName;
        FileType type = FileType::html;
    };

    // A question with one confirming and one cancelling button.
    struct Alert {
        std::string message;
        std::string informativeText;
        std::string confirmTitle;
        std::string cancelTitle;
        bool destructive = false;  // the confirming button destroys something
    };

    virtual ~WindowHandle() = default;

    virtual std::string title() const = 0;
    virtual void setTitle(const std::string& title) = 0;

    // Asks the window to close as its close button does; the window may still
    // ask the user first.
    virtual void performClose() = 0;

    // Brings the window to the front and gives it the keyboard focus.
    virtual void present() = 0;

    // Enters full screen, or leaves it.
    virtual void toggleFullScreen() = 0;

    // Puts the text on the clipboard.
    virtual void copyText(const std::string& text) = 0;

    // Where the pointer is, in logical pixels from the top-left corner of the
    // window's content; nothing when it is not over the window.
    virtual std::optional<Point> pointerPosition() const = 0;

    // The point of the window, in unit fractions of its size, on which a unit
    // point of the page's viewport lies; the point unchanged when the page is
    // not shown in this window.
    virtual Point windowUnitPoint(const WebPage& page, Point viewportUnit) const {
        (void)page;
        return viewportUnit;
    }

    // The files the user chose, in the panel's order; none when cancelled.
    virtual void chooseFilesToOpen(const OpenPanel& panel,
                                   std::function<void(std::vector<std::filesystem::path>)> done) = 0;
    // Where the user chose to save; nothing when cancelled. The panel may
    // create folders and asks before replacing a file.
    virtual void chooseSaveLocation(const SavePanel& panel,
                                    std::function<void(std::optional<std::filesystem::path>)> done) = 0;
    // True only when the user chose the confirming button.
    virtual void confirm(const Alert& alert, std::function<void(bool confirmed)> done) = 0;
    // Offers to share an address: copying the link or mailing it, from near
    // the window's top-right corner.
    virtual void showSharePicker(const Url& address) = 0;
};

}  // namespace quarn
