#pragma once

#include <gtkmm/button.h>

#include <functional>
#include <string>

namespace quarn {

// The bordered prominent button of empty states and state panels: white text on an
// accent rounded rectangle, at the regular or the large control size.
class VeruProminentButton : public Gtk::Button {
public:
    enum class Size { regular, large };

    VeruProminentButton(const std::string& title, Size size, std::function<void()> action);

private:
    class Face;
    bool hovering_ = false;
};

}  // namespace quarn
