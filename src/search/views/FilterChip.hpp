#pragma once

#include "design/DynamicColor.hpp"
#include "design/components/VeruBin.hpp"

#include <string>

namespace quarn {

class VeruSymbolView;
class VeruTintedText;

// The face of one filter control on the results page: a symbol and a caption
// inside a capsule outline, in the accent while the filter is in force. It has no
// action: the page puts it inside its own control.
class FilterChip : public VeruBin {
public:
    FilterChip(std::string text, std::string symbol, bool isActive);

    void setActive(bool isActive);
    bool isActive() const { return active_; }
    DynamicColor foreground() const;
    DynamicColor border() const;
    VeruTintedText& caption() { return *text_; }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    bool active_;
    VeruSymbolView* symbol_;
    VeruTintedText* text_;
};

}  // namespace quarn
