#pragma once

#include "design/DynamicColor.hpp"
#include "design/components/VeruBin.hpp"

#include <gtkmm/button.h>

#include <functional>
#include <optional>
#include <string>

namespace quarn {

class VeruSymbolView;

// The centred message of an empty or failed screen: a large symbol, a title, an
// optional message (never truncated, at most `messageWidth` wide) and a prominent
// button that exists only with both a title and an action. It fills the space it is
// offered, centred, and reads as one accessible element. VeruEmptyState and
// StateView are its two looks.
class VeruMessagePanel : public VeruBin {
public:
    struct Content {
        std::string symbol{};
        std::string title{};
        std::string message{};  // empty: none
        std::optional<std::string> actionTitle{};
        std::function<void()> action{};
    };
    struct Look {
        double spacing;
        double symbolSize;
        std::optional<DynamicColor> symbolColor;  // absent: the diagonal gradient
        double titleSize;
        int titleWeight;
        double messageSize;
        double messageWidth;
        bool largeButton;
        double padding;
        bool prominentButton = true;  // else a button of the theme's default style
    };

    VeruMessagePanel(Content content, Look look);

    bool hasMessage() const { return message_ != nullptr; }
    bool hasButton() const { return button_ != nullptr; }
    Gtk::Button* button() const { return button_; }
    VeruSymbolView& symbol() { return *symbol_; }
    const Look& look() const { return look_; }

private:
    Look look_;
    VeruSymbolView* symbol_;
    Gtk::Widget* message_ = nullptr;
    Gtk::Button* button_ = nullptr;
};

}  // namespace quarn
