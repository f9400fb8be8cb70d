/*
 * A button whose look comes from a state table keyed by active, sensitive, hovering, tint and
 * colour scheme. Pointer, state-flag and setter changes end in refresh(), which recolours the
 * symbol and redraws the face; the face asks appearance() for its fill each time it draws. The
 * fill is thus looked up while drawing, while the symbol's colours are handed over ahead of time.
 */
#include "design/components/VeruIconButton.hpp"

#include "design/components/VeruAppearance.hpp"
#include "design/components/VeruDrawing.hpp"
#include "design/components/VeruPressContent.hpp"
#include "design/components/VeruPressStyle.hpp"
#include "design/components/VeruSymbolView.hpp"
#include "design/components/VeruWidgets.hpp"

#include <gtkmm/eventcontrollermotion.h>

#include <cmath>

namespace quarn {

// The square: the state's fill behind the symbol, framed to size × size.
class VeruIconButton::Face : public Gtk::Widget {
public:
    explicit Face(VeruIconButton& button) : Glib::ObjectBase("QuarnVeruIconButtonFace"), button_(button) {
        VeruWidgets::unparentChildrenOnDestroy(*this);
    }
    ~Face() override { VeruWidgets::unparentChildren(GTK_WIDGET(gobj())); }

protected:
    void measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override {
        // Rounded to the nearest whole point, the same in both directions, so the face asks for a
        // square: 27.5 becomes 28.
        minimum = natural = static_cast<int>(std::round(button_.size()));
        minimumBaseline = naturalBaseline = -1;
    }
    void size_allocate_vfunc(int width, int height, int baseline) override {
        // The symbol view gets the whole square; its point size, not its allocation, sets how
        // large the symbol is.
        if (Gtk::Widget* child = get_first_child()) child->size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
    }
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
        const auto look = button_.appearance();
        const graphene_rect_t rect = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(get_width()), static_cast<float>(get_height()));
        // The fill goes in before the child, which puts it behind the symbol.
        VeruDrawing::fill(snapshot->gobj(), rect, 7, look.fill);
        if (Gtk::Widget* child = get_first_child()) snapshot_child(*child, snapshot);
    }

private:
    VeruIconButton& button_;
};

VeruIconButton::VeruIconButton(std::string symbol, std::string label, bool isActive, std::optional<DynamicColor> tint,
                               double size, std::function<void()> action)
    : symbol_(std::move(symbol)),
      label_(std::move(label)),
      isActive_(isActive),
      tint_(std::move(tint)),
      size_(size),
      action_(std::move(action)) {
    // The face and the symbol view must exist before anything below runs, because refresh() uses
    // both without a null check.
    face_ = Gtk::make_managed<Face>(*this);
    symbolView_ = Gtk::make_managed<VeruSymbolView>(symbol_, symbolPointSize());
    symbolView_->insert_at_end(*face_);
    set_child(*face_);
    press_ = &VeruPressStyle{0.9, std::nullopt}.apply(*this);
    set_halign(Gtk::Align::CENTER);
    set_valign(Gtk::Align::CENTER);

    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_enter().connect([this](double, double) {
        hovering_ = true;
        refresh();
    });
    motion->signal_leave().connect([this] {
        hovering_ = false;
        refresh();
    });
    add_controller(motion);
    // Reads action_ at click time, so setAction() takes effect without connecting again, and an
    // empty action makes the click do nothing.
    signal_clicked().connect([this] {
        if (action_) action_();
    });
    // Sensitivity (own or inherited) and the scheme reach us as state-flag changes.
    signal_state_flags_changed().connect([this](Gtk::StateFlags) { refresh(); });
    // The members already hold these values; the setters run to pass them on to the tooltip and
    // the accessible name and state.
    setLabel(label_);
    setActive(isActive_);
    refresh();
}

VeruIconButton::~VeruIconButton() = default;

VeruIconButtonAppearance VeruIconButton::appearance() const {
    // Resolved for the scheme in force now, unlike refresh(), which needs both.
    return VeruIconButtonAppearance::resolve(isActive_, is_sensitive(), hovering_, tint_, VeruAppearance::schemeOf(*this));
}

void VeruIconButton::refresh() {
    // Both schemes, so that the symbol follows a scheme change without a refresh.
    const bool enabled = is_sensitive();
    const auto light = VeruIconButtonAppearance::resolve(isActive_, enabled, hovering_, tint_, ColorScheme::light);
    const auto dark = VeruIconButtonAppearance::resolve(isActive_, enabled, hovering_, tint_, ColorScheme::dark);
    symbolView_->setColor({light.symbol, dark.symbol});
    face_->queue_draw();
}

void VeruIconButton::setSymbol(const std::string& symbol) {
    symbol_ = symbol;
    symbolView_->setSymbol(symbol);
}

void VeruIconButton::setLabel(const std::string& label) {
    label_ = label;
    set_tooltip_text(label_);
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label_.c_str(), -1);
}

void VeruIconButton::setActive(bool isActive) {
    isActive_ = isActive;
    if (isActive_) {
        gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_SELECTED, TRUE, -1);
    } else {
        // Reset rather than set to FALSE, which takes the state back to its default instead of
        // reporting an unselected item.
        gtk_accessible_reset_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_SELECTED);
    }
    refresh();
}

void VeruIconButton::setTint(std::optional<DynamicColor> tint) {
    tint_ = std::move(tint);
    refresh();
}

void VeruIconButton::setSize(double size) {
    // Stored first, since symbolPointSize() and the face's measuring both read it: a size of 40
    // gives a symbol of 19.2. Colours do not depend on the size, so no refresh() is needed.
    size_ = size;
    symbolView_->setPointSize(symbolPointSize());
    face_->queue_resize();
}

void VeruIconButton::setAction(std::function<void()> action) { action_ = std::move(action); }

}  // namespace quarn
