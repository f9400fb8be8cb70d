#pragma once

#include <gtkmm/box.h>

#include <functional>
#include <optional>
#include <string>

namespace quarn {

// The floating capsule of focus mode: the page's title, how far the reader has
// got, and a button that leaves focus mode.
class FocusPill : public Gtk::Box {
public:
    explicit FocusPill(std::function<void()> onExit);

    void update(const std::string& title, std::optional<double> progress, std::optional<int> minutesLeft);

private:
    std::function<void()> onExit_;
};

}  // namespace quarn
