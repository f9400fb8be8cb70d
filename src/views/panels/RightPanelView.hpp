#pragma once

#include "base/Uuid.hpp"
#include "windows/RightPanel.hpp"

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <optional>

namespace quarn {

class AppEnvironment;
class BrowserWindowState;
class VeruIconButton;

// The panel at the window's trailing edge: a header with the open panel's
// title and a close button, a hairline, and the panel for the selected tab.
// The panel is made afresh whenever the open panel or the selected tab
// changes, so nothing of one tab's panel carries over to another. It sets no
// width of its own; the root view places it.
class RightPanelView : public Gtk::Box {
public:
    RightPanelView(BrowserWindowState& state, AppEnvironment& environment);
    ~RightPanelView() override;

    // Sets the window's panel to none; writes nothing when it is none already.
    void close();

    std::string title() const { return title_.get_text(); }
    // The panel below the divider, or null.
    Gtk::Widget* panel() const { return panel_; }
    VeruIconButton& closeButton() { return *closeButton_; }

private:
    void refresh();

    BrowserWindowState& state_;
    AppEnvironment& environment_;
    Gtk::Box header_;
    Gtk::Label title_;
    VeruIconButton* closeButton_ = nullptr;
    Gtk::Widget* panel_ = nullptr;
    // What the panel was built for.
    struct Shown {
        RightPanel kind = RightPanel::none;
        std::optional<Uuid> tab;
        bool operator==(const Shown&) const = default;
    };
    std::optional<Shown> shown_;
};

}  // namespace quarn
