#pragma once

#include <gtkmm/button.h>

#include <functional>
#include <string>

namespace quarn {

// The plain bordered text button of banners and cards (the counterpart of
// VeruProminentButton): the title on the control fill with a hairline edge,
// lighter under the pointer.
class BorderedButton : public Gtk::Button {
public:
    BorderedButton(const std::string& title, std::function<void()> action);

    bool isHovering() const { return hovering_; }

private:
    class Face;
    bool hovering_ = false;
};

}  // namespace quarn
