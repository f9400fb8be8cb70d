#pragma once

#include "search/SearchKind.hpp"

#include <gtkmm/button.h>

#include <functional>

namespace quarn {

class VeruSymbolView;
class VeruTintedText;

// One tab of the results page's kind switcher ("All", "Images", "Videos"): the
// kind's symbol and title on a capsule tinted with the accent while selected.
// Named "search-tab-<kind>" for tests and assistive tools.
class ModeTab : public Gtk::Button {
public:
    ModeTab(SearchKind kind, bool isSelected, std::function<void()> action);

    void setSelected(bool isSelected);
    bool isSelected() const { return selected_; }
    SearchKind kind() const { return kind_; }
    VeruTintedText& titleText() { return *title_; }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    SearchKind kind_;
    bool selected_ = false;
    VeruSymbolView* symbol_;
    VeruTintedText* title_;
};

}  // namespace quarn
