/*
 * Builds a centred column of symbol, title, optional message and optional button, once, in the
 * constructor. The content decides which parts exist, and the look decides their sizes, colours
 * and kind of button. The message sits in a width limiter so that long text wraps into a narrow
 * block while the panel itself expands to fill its space. Title and message are also joined into
 * one accessible name for the whole panel.
 */
#include "design/components/VeruMessagePanel.hpp"

#include "design/Veru.hpp"
#include "design/components/VeruProminentButton.hpp"
#include "design/components/VeruSymbolView.hpp"
#include "design/components/VeruText.hpp"

#include <gtkmm/box.h>

#include <cmath>

namespace quarn {

namespace {

// Keeps its child within a width; the child then wraps to it.
class WidthLimit : public VeruBin {
public:
    explicit WidthLimit(int maxWidth) : Glib::ObjectBase("QuarnVeruWidthLimit"), maxWidth_(maxWidth) {}

protected:
    // Makes GTK settle the width first and pass it as forSize when it asks for the height, which
    // wrapped text needs.
    Gtk::SizeRequestMode get_request_mode_vfunc() const override { return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH; }
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override {
        // Without a width the child wraps at the widest it may be: it is never
        // shorter than that at any width.
        if (orientation == Gtk::Orientation::VERTICAL) forSize = forSize < 0 ? maxWidth_ : std::min(forSize, maxWidth_);
        VeruBin::measure_vfunc(orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
        if (orientation == Gtk::Orientation::HORIZONTAL) {
            // Caps the natural width, then keeps the minimum from exceeding it: with a limit of
            // 320, a child asking for 200 to 900 reports 200 to 320.
            natural = std::min(natural, maxWidth_);
            minimum = std::min(minimum, natural);
        }
    }
    void size_allocate_vfunc(int width, int height, int baseline) override {
        // Extra width is split evenly on both sides: 500 wide with a limit of 320 puts the child
        // at x = 90.
        const int w = std::min(width, maxWidth_);
        if (Gtk::Widget* c = child()) c->size_allocate(Gtk::Allocation((width - w) / 2, 0, w, height), baseline);
    }

private:
    int maxWidth_;
};

}  // namespace

VeruMessagePanel::VeruMessagePanel(Content content, Look look)
    : Glib::ObjectBase("QuarnVeruMessagePanel"), look_(look) {
    auto* stack = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, static_cast<int>(std::lround(look.spacing)));
    stack->set_halign(Gtk::Align::CENTER);
    stack->set_valign(Gtk::Align::CENTER);

    symbol_ = Gtk::make_managed<VeruSymbolView>(content.symbol, look.symbolSize);
    if (look.symbolColor) {
        // A given colour wins; without one the symbol takes the diagonal gradient.
        symbol_->setColor(*look.symbolColor);
    } else {
        symbol_->setGradient(Veru::diagonalGradient());
    }
    symbol_->set_halign(Gtk::Align::CENTER);
    stack->append(*symbol_);

    auto& title = VeruText::label(content.title, {.size = look.titleSize, .weight = look.titleWeight});
    // Both are needed: xalign places the text block within the label, justify centres the lines of
    // a wrapped title against each other.
    title.set_xalign(0.5);
    title.set_justify(Gtk::Justification::CENTER);
    title.set_wrap(true);
    stack->append(title);

    std::string accessible = content.title;
    if (!content.message.empty()) {
        auto& message = VeruText::label(content.message, {.size = look.messageSize}, VeruText::Style::secondary);
        message.set_xalign(0.5);
        message.set_justify(Gtk::Justification::CENTER);
        message.set_wrap(true);
        // Lets a word longer than the line break inside. Otherwise its full width would be the
        // label's minimum, which could exceed the limit above.
        message.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
        auto* limit = Gtk::make_managed<WidthLimit>(static_cast<int>(look.messageWidth));
        limit->setChild(&message);
        stack->append(*limit);
        // Holds the limiter, not the label, and is assigned only when there is a message.
        message_ = limit;
        accessible += ", " + content.message;
    }
    // A title without an action, or an action without a title, gives no button.
    if (content.actionTitle && content.action) {
        if (look.prominentButton) {
            button_ = Gtk::make_managed<VeruProminentButton>(
                *content.actionTitle,
                look.largeButton ? VeruProminentButton::Size::large : VeruProminentButton::Size::regular, content.action);
        } else {
            button_ = Gtk::make_managed<Gtk::Button>(*content.actionTitle);
            button_->set_halign(Gtk::Align::CENTER);
            button_->signal_clicked().connect(content.action);
        }
        // Adds to the column's spacing: with a spacing of 12 the button sits 16 below the part
        // above it.
        button_->set_margin_top(4);
        stack->append(*button_);
    }

    setPadding(look.padding, look.padding);
    setChild(stack);
    set_hexpand(true);
    set_vexpand(true);
    // The role goes in ahead of the label, as GTK does not let it change once the accessible
    // context is in use.
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_GROUP, nullptr);
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, accessible.c_str(), -1);
}

}  // namespace quarn
