#pragma once

#include <gtkmm/box.h>

#include <memory>

namespace quarn {

class BrowserTab;
class BrowserWindowState;

// The header over the right-hand pane of split view.
class SplitHeader : public Gtk::Box {
public:
    SplitHeader(std::shared_ptr<BrowserTab> tab, BrowserWindowState& state);

private:
    std::shared_ptr<BrowserTab> tab_;
    BrowserWindowState& state_;
};

}  // namespace quarn
