#pragma once

#include "design/DynamicColor.hpp"
#include "design/components/VeruBin.hpp"

#include <optional>
#include <string>

namespace quarn {

class VeruSymbolView;
class VeruTintedText;

// A capsule-shaped tag: an optional symbol and a label, in the tint on the tint at
// 14 %, or white on the solid tint when selected. No behaviour of its own.
class VeruChip : public VeruBin {
public:
    VeruChip(std::string text, std::optional<std::string> symbol, DynamicColor tint, bool isSelected);

    void setSelected(bool isSelected);
    void setTint(DynamicColor tint);
    bool isSelected() const { return selected_; }
    // The capsule's fill and the colour of its content.
    DynamicColor fill() const;
    DynamicColor foreground() const;

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void refresh();

    DynamicColor tint_;
    bool selected_;
    VeruSymbolView* symbol_ = nullptr;
    VeruTintedText* text_;
};

}  // namespace quarn
