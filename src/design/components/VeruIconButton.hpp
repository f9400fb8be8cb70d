#pragma once

#include "design/DynamicColor.hpp"
#include "design/VeruIconButtonAppearance.hpp"

#include <gtkmm/button.h>

#include <functional>
#include <optional>
#include <string>

namespace quarn {

class VeruPressContent;
class VeruSymbolView;

// The square symbol button of toolbars, headers, the find bar and the reader: a
// symbol at 0.48 × size on a rounded square (radius 7) that shows the active state,
// the hover state and the disabled look, pressed with VeruPressStyle at 0.9. The
// label is the tooltip and the accessible name; active adds the selected state.
// Disabled means insensitive (itself or an ancestor), like the environment flag.
class VeruIconButton : public Gtk::Button {
public:
    VeruIconButton(std::string symbol, std::string label, bool isActive, std::optional<DynamicColor> tint, double size,
                   std::function<void()> action);
    ~VeruIconButton() override;

    void setSymbol(const std::string& symbol);  // replaced with the symbol transition
    void setLabel(const std::string& label);
    void setActive(bool isActive);
    void setTint(std::optional<DynamicColor> tint);
    void setSize(double size);
    void setAction(std::function<void()> action);

    const std::string& symbol() const { return symbol_; }
    bool isActive() const { return isActive_; }
    bool isHovering() const { return hovering_; }
    double size() const { return size_; }
    double symbolPointSize() const { return size_ * 0.48; }

    // The colours drawn now, from the state table.
    VeruIconButtonAppearance appearance() const;
    VeruPressContent& pressContent() { return *press_; }

private:
    class Face;

    void refresh();

    std::string symbol_;
    std::string label_;
    bool isActive_;
    std::optional<DynamicColor> tint_;
    double size_;
    std::function<void()> action_;
    bool hovering_ = false;
    Face* face_ = nullptr;
    VeruSymbolView* symbolView_ = nullptr;
    VeruPressContent* press_ = nullptr;
};

}  // namespace quarn
