#include "design/components/VeruPressStyle.hpp"

#include "design/components/VeruPressContent.hpp"

#include <gtkmm/label.h>

namespace quarn {

VeruPressContent& VeruPressStyle::apply(Gtk::Button& button) const {
    Gtk::Widget* label = button.get_child();
    if (!label) label = Gtk::make_managed<Gtk::Label>();
    // Keep the label alive while it moves from the button into the press content.
    g_object_ref(label->gobj());
    button.unset_child();
    auto* content = Gtk::make_managed<VeruPressContent>(*label, scale, haptic);
    g_object_unref(label->gobj());
    button.set_child(*content);
    button.add_css_class("veru-plain-button");
    button.signal_state_flags_changed().connect([&button, content](Gtk::StateFlags) {
        content->setPressed((button.get_state_flags() & Gtk::StateFlags::ACTIVE) == Gtk::StateFlags::ACTIVE);
    });
    return *content;
}

}  // namespace quarn
