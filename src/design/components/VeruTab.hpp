#pragma once

#include "design/AnimatedValue.hpp"
#include "design/DynamicColor.hpp"
#include "design/VeruTabLayout.hpp"
#include "design/components/Animator.hpp"
#include "design/components/VeruTabNamespace.hpp"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quarn {

class TransitionSlot;
class VeruSymbolView;

// One tab of a horizontal tab row: icon, title, optional badge symbol and a close
// button shown on demand, on a selection plate (or hover plate), with an optional
// accent bar under it. The caller adds selection, drag and menus; the close button
// is the only thing the tab does by itself. Changes the caller makes inside an
// animation transaction (selection, hover) animate the plate's glide between tabs
// of one namespace and the close button's fade.
class VeruTab : public Gtk::Widget {
public:
    struct Options {
        std::string title{};
        bool isSelected = false;
        bool isPinned = false;
        std::optional<DynamicColor> accent{};
        std::optional<std::string> badge{};  // symbol name
        std::shared_ptr<VeruTabNamespace> tabNamespace{};
        bool showsClose = true;
        std::string closeLabel{};
        std::function<void()> onClose{};
    };

    VeruTab(Options options, Gtk::Widget& icon);
    ~VeruTab() override;

    void setTitle(const std::string& title);
    void setSelected(bool isSelected);
    void setPinned(bool isPinned);
    void setAccent(std::optional<DynamicColor> accent);
    void setBadge(std::optional<std::string> badge);
    void setShowsClose(bool showsClose);
    void setOnClose(std::function<void()> onClose);
    // Pointer hover (the tab tracks it itself, without animation).
    void setHovering(bool hovering);

    const Options& options() const { return options_; }
    bool isHovering() const { return hovering_; }
    bool showsCloseButton() const;
    VeruTabLayout::Plate plate() const { return VeruTabLayout::plate(options_.isSelected, hovering_); }
    Gtk::Label& titleLabel() { return *title_; }
    Gtk::Button& closeButton() { return *close_; }

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    class CloseFace;
    void refresh();
    void takeSelectionPlate();
    graphene_rect_t plateRect() const;

    Options options_;
    bool hovering_ = false;
    Gtk::Box* row_;
    Gtk::Widget* iconFrame_;
    Gtk::Label* title_;
    VeruSymbolView* badge_;
    TransitionSlot* closeSlot_;
    Gtk::Button* close_;
    // The plate's rectangle (x, y, width, height) while it glides in from another tab.
    AnimatedValue<4> glide_;
    bool gliding_ = false;
    Animator animator_;
};

}  // namespace quarn
