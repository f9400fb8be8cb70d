#pragma once

#include "design/AnimatedValue.hpp"
#include "design/UserInterfaceSizeClass.hpp"
#include "design/components/Animator.hpp"
#include "windows/CommandID.hpp"
#include "windows/presenters/OrbitLayout.hpp"

#include <gtkmm/button.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/label.h>
#include <gtkmm/widget.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quarn {

class VeruSymbolView;

// One command of the Orbit ring: its symbol in a 46-point circle over a short
// label. Active (hovered or keyboard-focused) it grows to 1.08 with a gradient
// rim; disabled it is drawn at 35 % and takes no clicks. The tooltip names the
// command and its key combination.
class OrbitButton : public Gtk::Button {
public:
    OrbitButton(CommandID command, bool enabled, const std::string& shortcut, std::function<void()> action);
    ~OrbitButton() override;

    CommandID command() const { return command_; }
    bool isEnabled() const { return enabled_; }
    void setFocused(bool focused);
    bool isFocused() const { return focused_; }
    bool isActive() const { return hovering_ || focused_; }
    // The scale drawn now (1, or 1.08 while active).
    double activeScale() const;
    // The label's font scale after fitting it into its width (0.75 at least).
    double labelScale() const { return labelScale_; }
    // The entrance's share of the opacity (the disabled dimming comes on top).
    void setEntranceOpacity(double opacity);

    // Asked to lay the ring out again while the active scale moves.
    std::function<void()> onScaleChanged;

private:
    class Face;
    void refreshActive();
    void fitLabel(int width);

    CommandID command_;
    bool enabled_;
    bool focused_ = false;
    bool hovering_ = false;
    double entranceOpacity_ = 1;
    double labelScale_ = 1;
    std::function<void()> action_;
    Face* face_;
    Gtk::Label* label_;
    AnimatedValue<1> scale_{{1.0}};
    Animator animator_;
};

// The Orbit command ring: up to eight command buttons on a circle around an
// "All commands" button, on a translucent disc. Arrows and Tab move a
// highlight, Return runs the highlighted command, Escape dismisses, letters
// and digits hand the typed text on. With a compact size class the commands
// are a four-column grid instead. It knows its window only through its inputs.
class OrbitView : public Gtk::Widget {
public:
    struct Inputs {
        std::vector<CommandID> commands;
        std::function<bool(CommandID)> isEnabled;
        std::function<std::string(CommandID)> shortcut;
        std::function<void(CommandID)> onRun;
        std::function<void(const std::string&)> onType;
        std::function<void()> onDismiss;
    };

    explicit OrbitView(Inputs inputs, std::optional<UserInterfaceSizeClass> sizeClass = std::nullopt);
    ~OrbitView() override;

    // New commands or closures; the highlight and the entrance stay as they are.
    void setInputs(Inputs inputs);

    bool isCompact() const { return compact_; }
    OrbitGeometry geometry() const { return orbit::geometry(inputs_.commands.size()); }
    const std::vector<OrbitButton*>& buttons() const { return buttons_; }
    Gtk::Button& allButton() { return *all_; }
    std::optional<size_t> focusIndex() const { return focusIndex_; }
    bool hasAppeared() const { return appeared_; }
    // How far each button has come out (0 at the centre, 1 on the circle).
    double entranceProgress(size_t index) const;
    // Where button `index` is drawn now, its centre relative to the ring's.
    Point buttonCentre(size_t index) const;

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;
    void on_map() override;

private:
    void buildRing();
    void buildButtons();
    void buildGrid();
    void appear();
    bool keyPressed(guint keyval, Gdk::ModifierType state);
    void run(CommandID command);
    void showFocus();

    Inputs inputs_;
    bool compact_;
    bool appeared_ = false;
    bool reduceMotion_ = false;
    std::optional<size_t> focusIndex_;
    std::vector<OrbitButton*> buttons_;
    Gtk::Button* all_ = nullptr;
    Gtk::Widget* grid_ = nullptr;  // the compact layout's column
    AnimatedValue<1> disc_{{0.0}};
    std::vector<std::unique_ptr<AnimatedValue<1>>> entrance_;
    Glib::RefPtr<Gtk::EventControllerKey> keys_;
    Animator animator_;
};

}  // namespace quarn
