#pragma once

#include "design/components/Animator.hpp"

#include <giomm/menumodel.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/popovermenu.h>

#include <functional>
#include <optional>
#include <string>

namespace Gtk {
class Label;
}

namespace quarn {

class VeruSurface;

// The floating capsule of focus mode: the page's title, how far the reader has
// got, and a button that leaves focus mode. It rests at 82 % opacity and is
// fully opaque under the pointer, fading with the `standard` motion.
class FocusPill : public Gtk::Box {
public:
    explicit FocusPill(std::function<void()> onExit);
    ~FocusPill() override;

    void update(const std::string& title, std::optional<double> progress, std::optional<int> minutesLeft);
    // A menu for the secondary click; `prepare` runs each time before it opens.
    // Its widgets are made when it first opens.
    void setContextMenu(const Glib::RefPtr<Gio::MenuModel>& menu, std::function<void()> prepare);
    void openContextMenu();

    const std::string& title() const;
    // The texts shown now; nothing for a part that is hidden.
    std::optional<std::string> percentageText() const;
    std::optional<std::string> minutesText() const;
    Gtk::Button& exitButton() { return *exit_; }
    // None until the menu has first opened.
    Gtk::PopoverMenu* contextMenu() { return menu_; }
    bool isHovering() const { return hovering_; }
    // The opacity the pill is moving to (drawn at once when there is no motion).
    double targetOpacity() const { return opacity_.target()[0]; }

private:
    void setHovering(bool hovering);
    void makeContextMenu();

    std::function<void()> onExit_;
    std::string title_;
    VeruSurface* surface_;
    Gtk::Label* titleLabel_;
    Gtk::Label* percentage_;
    Gtk::Label* minutes_;
    Gtk::Button* exit_;
    Glib::RefPtr<Gio::MenuModel> menuModel_;
    Gtk::PopoverMenu* menu_ = nullptr;
    std::function<void()> prepareMenu_;
    bool hovering_ = false;
    AnimatedValue<1> opacity_;
    Animator animator_;
};

}  // namespace quarn
