#pragma once

#include "assistant/IntelligencePanelModel.hpp"

#include <gtkmm/button.h>
#include <gtkmm/textview.h>
#include <gtkmm/window.h>

#include <functional>

namespace quarn {

// Shows a prepared request before anything leaves the browser: what it will
// do, where it goes, the exact user message and whether the page was cut.
// A window-modal dialog over the browser window. Escape, Cancel and closing
// the window run `cancel`; Return and the confirming button run `send`. The
// sheet keeps no state and sends nothing itself; each action runs once.
class ConsentSheet : public Gtk::Window {
public:
    static constexpr int kWidth = 560;
    static constexpr int kTextBoxHeight = 220;

    ConsentSheet(const PendingAIRequest& request, std::function<void()> cancel, std::function<void()> send);

    Gtk::Button& cancelButton() { return cancelButton_; }
    Gtk::Button& sendButton() { return sendButton_; }
    Gtk::TextView& messageView() { return message_; }
    const std::string& symbol() const { return symbol_; }
    const std::string& notice() const { return notice_; }
    // The value column of the summary, top to bottom.
    const std::vector<std::string>& summary() const { return summary_; }

private:
    void finish(bool confirmed);

    std::function<void()> cancel_;
    std::function<void()> send_;
    bool finished_ = false;
    std::string symbol_;
    std::string notice_;
    std::vector<std::string> summary_;
    Gtk::Button cancelButton_;
    Gtk::Button sendButton_;
    Gtk::TextView message_;
};

}  // namespace quarn
