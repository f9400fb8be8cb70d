/*
 * Lays out the commands as a ring, or as a grid in the compact size class, and turns clicks and
 * keys into the callbacks of Inputs. The buttons, their entrance values and inputs_.commands share
 * one index. The first mapping starts the entrance in appear(); its steps set opacities and queue
 * allocations, and size_allocate_vfunc() works out the places in the ring from the values of that
 * moment. In the ring the view itself holds the keyboard, and keyPressed() passes the highlighted
 * index to orbit::handleKey and then shows it on the buttons. setInputs() swaps the buttons
 * without playing the entrance again.
 */
#include "views/window/OrbitView.hpp"

#include "base/I18n.hpp"
#include "design/AnimationTransaction.hpp"
#include "design/MotionPolicy.hpp"
#include "design/Veru.hpp"
#include "design/components/VeruAppearance.hpp"
#include "design/components/VeruDrawing.hpp"
#include "design/components/VeruEnvironment.hpp"
#include "design/components/VeruPressStyle.hpp"
#include "design/components/VeruSymbolView.hpp"
#include "design/components/VeruText.hpp"
#include "design/components/VeruWidgets.hpp"
#include "windows/CommandSymbol.hpp"
#include "windows/OrbitCatalogue.hpp"

#include <gtkmm/box.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/grid.h>

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

namespace quarn {

namespace {

constexpr double kSymbolSize = 17;
constexpr double kLabelSize = 10.5;
constexpr int kLabelWidth = 74;
constexpr double kLabelMinimumScale = 0.75;
constexpr int kButtonSpacing = 4;
constexpr double kAllSize = 58;
constexpr double kAllSymbolSize = 18;
constexpr double kAllLabelSize = 9.5;
constexpr double kGridStagger = 0.018;
constexpr int kGridColumns = 4;

const DynamicColor kWhite{Rgba::white(1), Rgba::white(1)};

void fillGradient(GtkSnapshot* snapshot, const graphene_rect_t& rect, float radius, const LinearGradient& gradient) {
    // Leaves before the clip is pushed, so that push and pop stay paired.
    if (gradient.colors.empty()) return;
    const GskRoundedRect shape = VeruDrawing::rounded(rect, radius);
    gtk_snapshot_push_rounded_clip(snapshot, &shape);
    const float x = rect.origin.x, y = rect.origin.y, w = rect.size.width, h = rect.size.height;
    const bool diagonal = gradient.direction == LinearGradient::Direction::diagonal;
    const graphene_point_t start = GRAPHENE_POINT_INIT(x, y);
    // A diagonal gradient ends in the opposite corner; any other direction keeps y and runs from
    // left to right.
    const graphene_point_t end = diagonal ? GRAPHENE_POINT_INIT(x + w, y + h) : GRAPHENE_POINT_INIT(x + w, y);
    std::vector<GskColorStop> stops;
    for (size_t i = 0; i < gradient.colors.size(); ++i)
        stops.push_back({static_cast<float>(gradient.stopOffset(i)), VeruDrawing::gdk(gradient.colors[i])});
    gtk_snapshot_append_linear_gradient(snapshot, &rect, &start, &end, stops.data(), stops.size());
    gtk_snapshot_pop(snapshot);
}

// The label's width in points at its full size.
double naturalTextWidth(Gtk::Widget& widget, const std::string& text, double size) {
    // The same medium weight as the button's label, or the measured width would not match the
    // drawn one. The layout copies the description, so it is freed right after it is set.
    PangoFontDescription* font = VeruText::description({.size = size, .weight = VeruText::medium});
    auto layout = widget.create_pango_layout(text);
    pango_layout_set_font_description(layout->gobj(), font);
    pango_font_description_free(font);
    int width = 0, height = 0;
    layout->get_pixel_size(width, height);
    return width;
}

void setAccessibleLabel(Gtk::Widget& widget, const std::string& text) {
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, text.c_str(), -1);
}

// Allocates `child` at its natural size with its centre at `centre`, scaled about it.
void placeCentred(Gtk::Widget& child, Point centre, double scale) {
    int minW = 0, natW = 0, minH = 0, natH = 0, b1 = -1, b2 = -1;
    child.measure(Gtk::Orientation::HORIZONTAL, -1, minW, natW, b1, b2);
    // The height is asked for the natural width just found, since a child's height may depend on
    // it.
    child.measure(Gtk::Orientation::VERTICAL, natW, minH, natH, b1, b2);
    const graphene_point_t at = GRAPHENE_POINT_INIT(static_cast<float>(centre.x), static_cast<float>(centre.y));
    const graphene_point_t back = GRAPHENE_POINT_INIT(-natW / 2.0f, -natH / 2.0f);
    // The step added last acts on the child first: it is shifted by half its size so that its
    // middle is the origin, then scaled, then moved to the centre. A child 74 wide centred at 100
    // with scale 1.1 spans from 59.3 to 140.7.
    GskTransform* transform = gsk_transform_translate(nullptr, &at);
    if (scale != 1) transform = gsk_transform_scale(transform, static_cast<float>(scale), static_cast<float>(scale));
    transform = gsk_transform_translate(transform, &back);
    // Takes over the transform, so it is not released here.
    gtk_widget_allocate(child.gobj(), natW, natH, -1, transform);
}

}  // namespace

// ---- OrbitButton

// The symbol in its circle: the fill behind, the rim over it.
class OrbitButton::Face : public Gtk::Widget {
public:
    // The face keeps a reference to its button and asks it for the active state at each drawing,
    // so a change needs only a redraw.
    Face(CommandID command, const OrbitButton& button)
        : Glib::ObjectBase("QuarnOrbitButtonFace"), button_(button) {
        VeruWidgets::unparentChildrenOnDestroy(*this);
        symbol_ = Gtk::make_managed<VeruSymbolView>(std::string(symbol(command)), kSymbolSize);
        symbol_->set_parent(*this);
        set_size_request(static_cast<int>(orbit::kButtonSize), static_cast<int>(orbit::kButtonSize));
        set_halign(Gtk::Align::CENTER);
    }

protected:
    void size_allocate_vfunc(int width, int height, int baseline) override {
        int minW = 0, natW = 0, minH = 0, natH = 0, b1 = -1, b2 = -1;
        symbol_->measure(Gtk::Orientation::HORIZONTAL, -1, minW, natW, b1, b2);
        symbol_->measure(Gtk::Orientation::VERTICAL, natW, minH, natH, b1, b2);
        // Whole-number division: a symbol 17 wide in a face 50 wide starts at 16.
        symbol_->size_allocate(Gtk::Allocation((width - natW) / 2, (height - natH) / 2, natW, natH), baseline);
    }
    void measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minB, int& natB) const override {
        minimum = natural = static_cast<int>(orbit::kButtonSize);
        minB = natB = -1;
    }
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
        GtkSnapshot* s = snapshot->gobj();
        const ColorScheme scheme = VeruAppearance::schemeOf(*this);
        // The smaller side gives the diameter, so the shape stays a circle, centred, in an
        // allocation that is not square.
        const float size = static_cast<float>(std::min(get_width(), get_height()));
        const graphene_rect_t circle = GRAPHENE_RECT_INIT((get_width() - size) / 2, (get_height() - size) / 2, size, size);
        const bool active = button_.isActive();
        Rgba fill = active ? Veru::accent.resolve(scheme) : Veru::controlFill.resolve(scheme);
        // Multiplied rather than set, so an alpha the accent colour already has still counts.
        if (active) fill.alpha *= 0.22;
        VeruDrawing::fill(s, circle, size / 2, fill);
        snapshot_child(*symbol_, snapshot);
        if (active) {
            VeruDrawing::strokeInside(s, circle, size / 2, 1.5f, Veru::horizontalGradient(), 1.0);
        } else {
            // A list of one colour gives a plain rim through the call that also draws gradients.
            const Rgba rim[] = {Veru::hairline.resolve(scheme)};
            VeruDrawing::strokeInside(s, circle, size / 2, 1.0f, rim, VeruDrawing::Axis::vertical, 1.0);
        }
    }

private:
    const OrbitButton& button_;
    VeruSymbolView* symbol_;
};

OrbitButton::OrbitButton(CommandID command, bool enabled, const std::string& shortcut, std::function<void()> action)
    : Glib::ObjectBase("QuarnOrbitButton"),
      command_(command),
      enabled_(enabled),
      action_(std::move(action)),
      animator_(*this) {
    set_name("orbit-" + std::string(rawValue(command)));
    const std::string name = title(command);
    // A name "Close" with the shortcut "Ctrl+W" gives "Close (Ctrl+W)"; without a shortcut the
    // name stands alone. The accessible label leaves the keys out.
    set_tooltip_text(shortcut.empty() ? name : name + " (" + shortcut + ")");
    setAccessibleLabel(*this, name);
    set_focus_on_click(false);
    // The ring handles the keys for its buttons, so a button must not take the focus from it.
    set_can_focus(false);

    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, kButtonSpacing);
    face_ = Gtk::make_managed<Face>(command, *this);
    column->append(*face_);
    label_ = &VeruText::label(orbitTitle(command), {.size = kLabelSize, .weight = VeruText::medium});
    label_->set_halign(Gtk::Align::CENTER);
    label_->set_justify(Gtk::Justification::CENTER);
    label_->set_single_line_mode(true);
    label_->set_ellipsize(Pango::EllipsizeMode::END);
    label_->set_size_request(kLabelWidth, -1);
    label_->set_max_width_chars(1);  // the 74-point frame decides the width
    column->append(*label_);
    set_child(*column);
    VeruPressStyle{.scale = 0.88, .haptic = VeruHaptics::Kind::tap}.apply(*this);
    // Runs after the label has its text, which is what gets measured.
    fitLabel(kLabelWidth);

    set_sensitive(enabled_);
    // Also applies the dimming of a disabled button; the view then sets the opacity to 0 for the
    // entrance.
    setEntranceOpacity(1);

    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_enter().connect([this](double, double) {
        hovering_ = true;
        refreshActive();
    });
    motion->signal_leave().connect([this] {
        hovering_ = false;
        refreshActive();
    });
    add_controller(motion);
    signal_clicked().connect([this] {
        if (enabled_ && action_) action_();
    });
}

OrbitButton::~OrbitButton() = default;

void OrbitButton::fitLabel(int width) {
    // A long label shrinks down to three quarters of its size before it is cut.
    const double natural = naturalTextWidth(*this, label_->get_text(), kLabelSize);
    // A text 90 wide in 74 gets the scale 0.82 and a size of about 8.6. One 120 wide would need
    // 0.62, so it stops at 0.75, a size of 7.875, and is cut with an ellipsis. A text that fits is
    // never enlarged.
    labelScale_ = natural > width ? std::max(kLabelMinimumScale, width / natural) : 1.0;
    VeruText::setFont(*label_, {.size = kLabelSize * labelScale_, .weight = VeruText::medium});
}

void OrbitButton::setFocused(bool focused) {
    // showFocus() calls this on all buttons after a key, so an unchanged state must cost nothing.
    if (focused_ == focused) return;
    focused_ = focused;
    refreshActive();
}

void OrbitButton::setEntranceOpacity(double opacity) {
    entranceOpacity_ = opacity;
    // The two factors multiply, so a disabled button fades in towards its dimmed opacity and not
    // to full.
    set_opacity(entranceOpacity_ * (enabled_ ? 1.0 : orbit::kDisabledOpacity));
}

// Read from the running animation at the moment of the call; the ring uses it when it places the
// button.
double OrbitButton::activeScale() const { return scale_.valueAt(Animator::now())[0]; }

void OrbitButton::refreshActive() {
    // Comes before the early return below, because the face may look different even when the scale
    // needs no new animation.
    face_->queue_draw();
    const double target = isActive() ? orbit::kActiveScale : 1.0;
    // Compared with the target, not with the value now, so that a second reason to be active does
    // not restart an animation already on its way there.
    if (scale_.target()[0] == target) return;
    // The scale is applied by the ring's allocation, so each step has to report through
    // onScaleChanged. The grid sets no such callback, and its buttons keep their size.
    animator_.animate(scale_, {target}, MotionPolicy::current().resolve(MotionToken::quick), [this](const auto&) {
        if (onScaleChanged) onScaleChanged();
    });
    if (onScaleChanged) onScaleChanged();
}

// ---- OrbitView

// The centre's "All commands" button: a gradient disc with a violet glow.
class AllCommandsFace : public Gtk::Widget {
public:
    AllCommandsFace() : Glib::ObjectBase("QuarnOrbitAllFace") {
        VeruWidgets::unparentChildrenOnDestroy(*this);
        auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
        column->set_halign(Gtk::Align::CENTER);
        column->set_valign(Gtk::Align::CENTER);
        auto* symbol = Gtk::make_managed<VeruSymbolView>("command", kAllSymbolSize);
        symbol->setColor(kWhite);
        symbol->set_halign(Gtk::Align::CENTER);
        column->append(*symbol);
        auto& text = VeruText::label(tr("All"), {.size = kAllLabelSize, .weight = VeruText::semibold});
        // A fixed white, as for the symbol, since the gradient behind does not depend on the
        // colour scheme.
        VeruText::setFixedColor(text, 1, 1, 1);
        text.set_halign(Gtk::Align::CENTER);
        column->append(text);
        column->set_parent(*this);
        column_ = column;
    }

protected:
    void measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minB, int& natB) const override {
        minimum = natural = static_cast<int>(kAllSize);
        minB = natB = -1;
    }
    void size_allocate_vfunc(int width, int height, int baseline) override {
        column_->size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
    }
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
        GtkSnapshot* s = snapshot->gobj();
        const float size = static_cast<float>(std::min(get_width(), get_height()));
        const graphene_rect_t circle = GRAPHENE_RECT_INIT((get_width() - size) / 2, (get_height() - size) / 2, size, size);
        Rgba glow = Veru::violet;
        glow.alpha = 0.5;
        // Drawn back to front: the glow, the gradient disc over its middle, then the symbol and
        // text.
        VeruDrawing::outsetShadow(s, circle, size / 2, glow, 0, 0, 12);
        fillGradient(s, circle, size / 2, Veru::diagonalGradient());
        snapshot_child(*column_, snapshot);
    }

private:
    Gtk::Widget* column_;
};

OrbitView::OrbitView(Inputs inputs, std::optional<UserInterfaceSizeClass> sizeClass)
    : Glib::ObjectBase("QuarnOrbitView"),
      inputs_(std::move(inputs)),
      compact_(sizeClass == UserInterfaceSizeClass::compact),
      animator_(*this) {
    VeruWidgets::unparentChildrenOnDestroy(*this);
    set_name("orbit");
    setAccessibleLabel(*this, tr("Command Orbit"));
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_MODAL, TRUE, -1);
    set_halign(Gtk::Align::CENTER);
    set_valign(Gtk::Align::CENTER);

    if (compact_) {
        buildGrid();
        // The grid leaves here without the key controller, so keyPressed() serves the ring only.
        return;
    }
    buildRing();
    // The ring takes the keyboard itself; its buttons never do, so Tab stays here.
    set_focusable(true);
    set_can_focus(true);
    set_focus_on_click(false);
    keys_ = Gtk::EventControllerKey::create();
    // In the capture phase the view sees a key before its descendants could use it.
    keys_->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys_->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType state) { return keyPressed(keyval, state); }, false);
    add_controller(keys_);
}

OrbitView::~OrbitView() = default;

void OrbitView::run(CommandID command) {
    // The command may have become unavailable since the ring was drawn.
    if (inputs_.isEnabled(command)) inputs_.onRun(command);
}

void OrbitView::setInputs(Inputs inputs) {
    inputs_ = std::move(inputs);
    // Must come before entrance_ is cleared: the running animations refer to these values, and
    // their callbacks hold pointers to the buttons removed below.
    for (const auto& value : entrance_) animator_.cancel(value.get());
    if (grid_) {
        // Removes the whole column, with the "All commands" button in it; buildGrid() makes both
        // again. In the ring that button stays and only the command buttons are replaced.
        grid_->unparent();
        buttons_.clear();
        entrance_.clear();
        buildGrid();
    } else {
        for (auto* button : buttons_) button->unparent();
        buttons_.clear();
        entrance_.clear();
        buildButtons();
        // The highlighted index outlives the swap, but the new buttons do not know it yet.
        showFocus();
    }
    // Once the entrance has started, new buttons go straight to their end state, so a refresh does
    // not play it again. Before the first mapping they stay at 0 and appear() brings them in.
    if (appeared_) {
        for (size_t i = 0; i < buttons_.size(); ++i) {
            entrance_[i]->jumpTo({1.0});
            buttons_[i]->setEntranceOpacity(1);
        }
    }
    queue_resize();
}

void OrbitView::buildButtons() {
    for (size_t i = 0; i < inputs_.commands.size(); ++i) {
        const CommandID command = inputs_.commands[i];
        auto* button = Gtk::make_managed<OrbitButton>(command, inputs_.isEnabled(command), inputs_.shortcut(command),
                                                      [this, command] { run(command); });
        // A button's scale is part of the transform this view allocates it with, so a new scale
        // needs a new allocation.
        button->onScaleChanged = [this] { queue_allocate(); };
        button->setEntranceOpacity(0);
        button->set_parent(*this);
        buttons_.push_back(button);
        // Held by pointer, so that the value the animator works on keeps its address when the
        // vector grows.
        entrance_.push_back(std::make_unique<AnimatedValue<1>>(AnimatedValue<1>::Vector{0.0}));
    }
}

void OrbitView::buildRing() {
    buildButtons();
    all_ = Gtk::make_managed<Gtk::Button>();
    all_->set_name("orbit-all");
    all_->set_tooltip_text(tr("All commands"));
    setAccessibleLabel(*all_, tr("All commands"));
    all_->set_focus_on_click(false);
    all_->set_can_focus(false);
    all_->set_child(*Gtk::make_managed<AllCommandsFace>());
    VeruPressStyle{.scale = 0.9, .haptic = VeruHaptics::Kind::tap}.apply(*all_);
    // An empty text stands for opening the palette with nothing typed in.
    all_->signal_clicked().connect([this] { inputs_.onType(""); });
    // Starts unseen; the disc's animation in appear() raises the opacity.
    all_->set_opacity(0);
    all_->set_parent(*this);
}

void OrbitView::buildGrid() {
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 12);
    column->set_margin_start(16);
    column->set_margin_end(16);
    column->set_margin_bottom(14);

    auto* grabber = Gtk::make_managed<Gtk::Box>();
    grabber->set_size_request(36, 4);
    grabber->set_margin_top(8);
    grabber->set_halign(Gtk::Align::CENTER);
    grabber->add_css_class("quarn-orbit-grabber");
    // The grabber is decoration and has nothing to say to a screen reader.
    gtk_accessible_update_state(GTK_ACCESSIBLE(grabber->gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    column->append(*grabber);

    auto* grid = Gtk::make_managed<Gtk::Grid>();
    grid->set_column_spacing(10);
    grid->set_row_spacing(12);
    grid->set_column_homogeneous(true);
    grid->set_halign(Gtk::Align::FILL);
    for (size_t i = 0; i < inputs_.commands.size(); ++i) {
        const CommandID command = inputs_.commands[i];
        // The empty shortcut leaves key combinations out of the grid's tooltips.
        auto* button = Gtk::make_managed<OrbitButton>(command, inputs_.isEnabled(command), std::string(),
                                                      [this, command] { run(command); });
        button->setEntranceOpacity(0);
        // Fills row by row: the button with index 5 goes to column 1 of row 1, both counted from
        // 0.
        grid->attach(*button, static_cast<int>(i % kGridColumns), static_cast<int>(i / kGridColumns));
        buttons_.push_back(button);
        entrance_.push_back(std::make_unique<AnimatedValue<1>>(AnimatedValue<1>::Vector{0.0}));
    }
    column->append(*grid);

    all_ = Gtk::make_managed<Gtk::Button>();
    all_->set_name("orbit-all");
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    row->set_halign(Gtk::Align::CENTER);
    row->append(*Gtk::make_managed<VeruSymbolView>("command", VeruText::calloutSize));
    row->append(VeruText::label(tr("All commands"), {.size = VeruText::calloutSize, .weight = VeruText::medium}));
    all_->set_child(*row);
    all_->set_size_request(-1, 44);
    all_->add_css_class("quarn-orbit-all-wide");
    VeruPressStyle{.scale = 0.97, .haptic = VeruHaptics::Kind::tap}.apply(*all_);
    all_->signal_clicked().connect([this] { inputs_.onType(""); });
    column->append(*all_);

    column->set_parent(*this);
    // A set grid_ is what tells measuring, allocation, drawing and setInputs() to take the grid's
    // path.
    grid_ = column;
}

void OrbitView::on_map() {
    Gtk::Widget::on_map();
    // The view can be mapped again later; the entrance and the grab of the keyboard belong to the
    // first time only.
    if (appeared_) return;
    if (!compact_) grab_focus();
    appear();
}

void OrbitView::appear() {
    appeared_ = true;
    // The disc follows the process-wide policy; the buttons follow this
    // widget's, each a little after the one before.
    const MotionPolicy policy = VeruEnvironment::policy(*this);
    // Kept for buttonCentre(), so that the positions follow the same policy as the button
    // animations started here.
    reduceMotion_ = policy.reduceMotion;
    animator_.animate(disc_, {1.0}, MotionPolicy::current().resolve(MotionToken::spring), [this](const auto& value) {
        // A spring can overshoot, and an opacity must stay between 0 and 1.
        all_->set_opacity(std::clamp(value[0], 0.0, 1.0));
        queue_draw();
    });
    const double stagger = compact_ ? kGridStagger : orbit::kStaggerSeconds;
    const MotionAnimation spring = policy.resolve(MotionToken::spring);
    for (size_t i = 0; i < buttons_.size(); ++i) {
        auto* button = buttons_[i];
        // Each start is later by one stagger: in the grid the button with index 5 waits 5 × 0.018
        // = 0.09 seconds.
        animator_.animateAfter(static_cast<double>(i) * stagger, *entrance_[i], {1.0}, spring,
                               [this, button](const auto& value) {
                                   button->setEntranceOpacity(std::clamp(value[0], 0.0, 1.0));
                                   // The distance from the centre follows the same value, so each
                                   // step moves the button as well as fading it.
                                   queue_allocate();
                               });
    }
    queue_allocate();
    queue_draw();
}

double OrbitView::entranceProgress(size_t index) const {
    if (index >= entrance_.size()) return 0;
    return entrance_[index]->valueAt(Animator::now())[0];
}

Point OrbitView::buttonCentre(size_t index) const {
    // Under reduced motion the buttons stand on the circle from the start.
    const double out = reduceMotion_ ? 1.0 : entranceProgress(index);
    const Point offset = orbit::buttonOffset(index, buttons_.size());
    return {offset.x * out, offset.y * out};
}

bool OrbitView::keyPressed(guint keyval, Gdk::ModifierType state) {
    // Combinations with Ctrl, Alt or Super stay the window's shortcuts.
    const auto held = Gdk::ModifierType::CONTROL_MASK | Gdk::ModifierType::ALT_MASK | Gdk::ModifierType::SUPER_MASK |
                      Gdk::ModifierType::META_MASK;
    // Shift is not in the mask, so capital letters still count as typing.
    if ((state & held) != Gdk::ModifierType{}) return false;

    orbit::Key key = orbit::Key::other;
    std::string typed;
    switch (keyval) {
    case GDK_KEY_Right:
    case GDK_KEY_Down:
    case GDK_KEY_KP_Right:
    case GDK_KEY_KP_Down:
    case GDK_KEY_Tab:
    case GDK_KEY_KP_Tab:
    case GDK_KEY_ISO_Left_Tab:  // Tab only ever moves forward
        key = orbit::Key::forward;
        break;
    case GDK_KEY_Left:
    case GDK_KEY_Up:
    case GDK_KEY_KP_Left:
    case GDK_KEY_KP_Up:
        key = orbit::Key::back;
        break;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
        key = orbit::Key::enter;
        break;
    case GDK_KEY_Escape:
        key = orbit::Key::escape;
        break;
    default:
        // A keyval with no character gives 0 and leaves the typed text empty.
        if (const gunichar c = gdk_keyval_to_unicode(keyval)) {
            char utf8[8] = {};
            // The conversion writes no closing zero, so the returned length sets the end of the
            // text.
            typed.assign(utf8, static_cast<size_t>(g_unichar_to_utf8(c, utf8)));
        }
        break;
    }

    // Indices from the key handling go straight into inputs_.commands, which is sound because
    // there is one button per command in the same order.
    const orbit::KeyHandling handling{
        buttons_.size(),
        [this](size_t i) { return inputs_.isEnabled(inputs_.commands[i]); },
        [this](size_t i) { inputs_.onRun(inputs_.commands[i]); },
        [this](const std::string& text) { inputs_.onType(text); },
        [this] { inputs_.onDismiss(); },
    };
    const bool handled = orbit::handleKey(key, typed, focusIndex_, handling);
    // The index may have moved even if the key was not handled, so the buttons are brought up to
    // date either way.
    showFocus();
    return handled;
}

void OrbitView::showFocus() {
    // An index that matches no button, as after a refresh with fewer commands, highlights none.
    for (size_t i = 0; i < buttons_.size(); ++i) buttons_[i]->setFocused(focusIndex_ == i);
}

void OrbitView::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                              int& minimumBaseline, int& naturalBaseline) const {
    minimumBaseline = naturalBaseline = -1;
    if (grid_) {
        int b1 = -1, b2 = -1;
        grid_->measure(orientation, forSize, minimum, natural, b1, b2);
        return;
    }
    // The ring asks for the same fixed length both ways, whatever size is offered.
    minimum = natural = static_cast<int>(geometry().frame);
}

void OrbitView::size_allocate_vfunc(int width, int height, int baseline) {
    if (grid_) {
        grid_->size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
        return;
    }
    const Point centre{width / 2.0, height / 2.0};
    // Runs again for each entrance or scale step, so positions and scales are read fresh here and
    // not stored.
    for (size_t i = 0; i < buttons_.size(); ++i) {
        const Point offset = buttonCentre(i);
        placeCentred(*buttons_[i], {centre.x + offset.x, centre.y + offset.y}, buttons_[i]->activeScale());
    }
    placeCentred(*all_, centre, 1);
}

void OrbitView::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    if (grid_) {
        snapshot_child(*grid_, snapshot);
        return;
    }
    GtkSnapshot* s = snapshot->gobj();
    const ColorScheme scheme = VeruAppearance::schemeOf(*this);
    const OrbitGeometry g = geometry();
    // The opacity is clamped but grow below is not: the discs may swell past full size with the
    // spring, while their opacity stays at most 1.
    const double shown = std::clamp(disc_.valueAt(Animator::now())[0], 0.0, 1.0);
    const double grow = disc_.valueAt(Animator::now())[0];
    const float cx = get_width() / 2.0f, cy = get_height() / 2.0f;

    // A circle of `diameter` around the centre, scaled from `from` to 1 as the ring appears.
    auto scaled = [&](double diameter, double from, const std::function<void(const graphene_rect_t&, float)>& draw) {
        // Halfway, with grow at 0.5, the outer disc starting from 0.5 stands at 0.75 and the inner
        // circle starting from 0.3 at 0.65; at 1 both have their full size.
        const double scale = from + (1 - from) * grow;
        const float d = static_cast<float>(diameter);
        gtk_snapshot_save(s);
        const graphene_point_t at = GRAPHENE_POINT_INIT(cx, cy);
        gtk_snapshot_translate(s, &at);
        gtk_snapshot_scale(s, static_cast<float>(scale), static_cast<float>(scale));
        gtk_snapshot_push_opacity(s, shown);
        // The translation has put the origin in the middle of the view, so the circle is given
        // around 0 and the scaling keeps it centred.
        draw(GRAPHENE_RECT_INIT(-d / 2, -d / 2, d, d), d / 2);
        // The opacity was pushed inside the saved state, so it must be popped before the restore.
        gtk_snapshot_pop(s);
        gtk_snapshot_restore(s);
    };

    // The outer disc: translucent material with a light rim and a deep shadow.
    scaled(g.outerDisc, 0.5, [&](const graphene_rect_t& circle, float radius) {
        VeruDrawing::outsetShadow(s, circle, radius, Rgba::white(0, 0.32), 0, 14, 34);
        VeruDrawing::fill(s, circle, radius, Veru::thinMaterial.resolve(scheme));
        const Rgba rim[] = {Veru::selectionEdgeTop.resolve(scheme), Veru::selectionEdgeBottom.resolve(scheme)};
        VeruDrawing::strokeInside(s, circle, radius, 1, rim, VeruDrawing::Axis::vertical, 1.0);
    });
    // The inner circle: a faint gradient line.
    scaled(g.innerCircle, 0.3, [&](const graphene_rect_t& circle, float radius) {
        VeruDrawing::strokeInside(s, circle, radius, 1, Veru::diagonalGradient(), 0.35);
    });

    for (auto* button : buttons_) snapshot_child(*button, snapshot);
    // Drawn last, so that buttons still close to the centre come out from under the disc.
    snapshot_child(*all_, snapshot);
}

}  // namespace quarn
