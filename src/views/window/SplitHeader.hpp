#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <memory>

namespace quarn {

class BrowserTab;
class BrowserWindowState;
class VeruIconButton;
class VeruSymbolView;

// The slim bar over the right-hand pane of split view: back, forward and
// reload of the pane's own tab, where that tab is, and swapping or closing
// the split.
class SplitHeader : public Gtk::Box {
public:
    SplitHeader(std::shared_ptr<BrowserTab> tab, BrowserWindowState& state);

    const std::shared_ptr<BrowserTab>& tab() const { return tab_; }
    VeruIconButton& backButton() { return *back_; }
    VeruIconButton& forwardButton() { return *forward_; }
    VeruIconButton& reloadButton() { return *reload_; }
    VeruIconButton& swapButton() { return *swap_; }
    VeruIconButton& closeButton() { return *close_; }
    const VeruSymbolView& securitySymbol() const { return *security_; }
    const Gtk::Label& placeLabel() const { return *place_; }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void refresh();

    std::shared_ptr<BrowserTab> tab_;
    BrowserWindowState& state_;
    VeruIconButton* back_;
    VeruIconButton* forward_;
    VeruIconButton* reload_;
    VeruSymbolView* security_;
    Gtk::Label* place_;
    VeruIconButton* swap_;
    VeruIconButton* close_;
};

}  // namespace quarn
