#pragma once

#include "tabs/PageError.hpp"

#include <gtkmm/box.h>
#include <gtkmm/expander.h>
#include <gtkmm/label.h>

#include <memory>
#include <string>

namespace quarn {

class BrowserTab;
class StateView;

// Stands in for a page whose load failed: what went wrong and why, the host
// that failed, a retry where one can help, and the engine's own error behind
// "Technical details", folded whenever the page comes on screen.
class ErrorPageView : public Gtk::Box {
public:
    ErrorPageView(PageError error, std::shared_ptr<BrowserTab> tab);

    // The error's domain, a blank, its signed code, a line break and its detail.
    static std::string detailsText(const PageError& error);

    // "Try Again": the tab's ordinary reload, never one from the origin.
    void retry();

    const PageError& error() const { return error_; }
    bool showsDetails() const { return details_->get_expanded(); }
    StateView& stateView() { return *state_; }
    // The failed host, or null when the address has none.
    Gtk::Label* hostLabel() { return host_; }
    Gtk::Expander& detailsGroup() { return *details_; }
    Gtk::Label& detailsLabel() { return *detailsText_; }

private:
    PageError error_;
    std::weak_ptr<BrowserTab> tab_;
    StateView* state_;
    Gtk::Label* host_ = nullptr;
    Gtk::Expander* details_;
    Gtk::Label* detailsText_;
};

}  // namespace quarn
