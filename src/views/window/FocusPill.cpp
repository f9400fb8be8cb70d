/*
 * Builds a pill that shows a title, an optional percentage, an optional minutes text and an exit
 * button, and fades between a resting and a full opacity as the pointer enters and leaves. The
 * constructor makes the whole row and ends with an empty update(); later calls of update() bring
 * in the real values. The visibility of the two optional labels doubles as state: update() sets it
 * and the text getters read it back. The context menu runs apart from this: setContextMenu()
 * stores the model and the hook, opening makes the popover, and the destructor takes it down.
 */
#include "views/window/FocusPill.hpp"

#include "base/I18n.hpp"
#include "design/FocusProgress.hpp"
#include "design/Veru.hpp"
#include "design/components/VeruEnvironment.hpp"
#include "design/components/VeruPressStyle.hpp"
#include "design/components/VeruSurface.hpp"
#include "design/components/VeruSymbolView.hpp"
#include "design/components/VeruText.hpp"
#include "views/window/ViewStyle.hpp"

#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/label.h>

#include <algorithm>

namespace quarn {

namespace {

constexpr int kHeight = 32;
// Half of kHeight, so the short ends are full half circles; change the two together.
constexpr int kRadius = 16;
constexpr int kLeadingPadding = 12;
constexpr int kTrailingPadding = 6;
constexpr int kSpacing = 10;
constexpr int kTitleMaximumWidth = 320;
constexpr int kExitSize = 20;
constexpr double kTextSize = 11;

// The 10px radius is half of the 20px size, which turns the square box into a circle. The numbers
// repeat kExitSize and must follow it.
constexpr const char* kCss =
    ".quarn-focus-exit-circle { border-radius: 10px; min-width: 20px; min-height: 20px; }\n";

// A one-line label never wider than a fixed width; longer text is cut.
class CappedLabel : public Gtk::Label {
public:
    CappedLabel(int maximumWidth) : Glib::ObjectBase("QuarnCappedLabel"), maximumWidth_(maximumWidth) {}

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override {
        Gtk::Label::measure_vfunc(orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
        // The natural width is capped first and the minimum is then held below it, because GTK
        // requires minimum <= natural. A text 500 wide reports 320, while one 90 wide keeps its
        // 90. The vertical measure passes through unchanged.
        if (orientation == Gtk::Orientation::HORIZONTAL) {
            natural = std::min(natural, maximumWidth_);
            minimum = std::min(minimum, natural);
        }
    }

private:
    int maximumWidth_;
};

}  // namespace

FocusPill::FocusPill(std::function<void()> onExit)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL), onExit_(std::move(onExit)), opacity_({FocusProgress::restingOpacity}),
      animator_(*this) {
    installViewStyle("FocusPill", kCss);
    add_css_class("quarn-focus-pill");
    set_name("focus-pill");
    // The C call takes a variable list of property and value pairs, and the -1 ends it.
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, tr("Focus Mode").c_str(), -1);

    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, kSpacing);
    row->set_margin_start(kLeadingPadding);
    row->set_margin_end(kTrailingPadding);
    // The -1 leaves the width to the content, so the pill grows and shrinks with its texts.
    row->set_size_request(-1, kHeight);

    auto* eye = Gtk::make_managed<VeruSymbolView>("eye", kTextSize);
    eye->setGradient(Veru::diagonalGradient());
    eye->set_valign(Gtk::Align::CENTER);
    row->append(*eye);

    titleLabel_ = Gtk::make_managed<CappedLabel>(kTitleMaximumWidth);
    VeruText::setFont(*titleLabel_, {.size = 12, .weight = VeruText::medium});
    titleLabel_->set_ellipsize(Pango::EllipsizeMode::END);
    titleLabel_->set_single_line_mode(true);
    titleLabel_->set_xalign(0);
    titleLabel_->set_valign(Gtk::Align::CENTER);
    titleLabel_->set_name("focus-title");
    row->append(*titleLabel_);

    // Tabular digits all have the same width, so going from 41 to 47 does not shift the parts
    // beside it.
    percentage_ = &VeruText::label("", {.size = kTextSize, .family = VeruText::Family::rounded, .tabularDigits = true},
                                   VeruText::Style::secondary);
    percentage_->set_valign(Gtk::Align::CENTER);
    percentage_->set_name("focus-percentage");
    row->append(*percentage_);

    minutes_ = &VeruText::label("", {.size = kTextSize}, VeruText::Style::secondary);
    minutes_->set_valign(Gtk::Align::CENTER);
    minutes_->set_name("focus-minutes");
    row->append(*minutes_);

    // The exit control: a bold cross on a small round fill.
    auto* circle = Gtk::make_managed<Gtk::Box>();
    circle->add_css_class("quarn-focus-exit-circle");
    circle->add_css_class("veru-bg-hover-fill");
    circle->set_size_request(kExitSize, kExitSize);
    auto* cross = Gtk::make_managed<VeruSymbolView>("xmark", 9);
    cross->set_halign(Gtk::Align::CENTER);
    cross->set_valign(Gtk::Align::CENTER);
    // A horizontal box gives a child just its natural width unless it expands. Without this, the
    // centre alignment would have no spare room to work with and the cross would sit at the left.
    cross->set_hexpand(true);
    circle->append(*cross);
    exit_ = Gtk::make_managed<Gtk::Button>();
    exit_->set_child(*circle);
    VeruPressStyle{0.85, std::nullopt}.apply(*exit_);
    exit_->set_valign(Gtk::Align::CENTER);
    // A click leaves the keyboard focus where it was instead of moving it to this button.
    exit_->set_focus_on_click(false);
    exit_->set_name("focus-exit");
    exit_->set_tooltip_text(tr("Exit Focus Mode"));
    gtk_accessible_update_property(GTK_ACCESSIBLE(exit_->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   tr("Exit Focus Mode").c_str(), -1);
    // Calling an empty std::function throws, hence the test before the call.
    exit_->signal_clicked().connect([this] {
        if (onExit_) onExit_();
    });
    row->append(*exit_);

    surface_ = &veruSurface(*row, VeruLevel::floating, kRadius);
    append(*surface_);

    // The animated value already starts at the resting opacity, but the widget itself is opaque
    // until told otherwise. Without this line the pill would stay fully opaque until the first
    // hover.
    set_opacity(FocusProgress::restingOpacity);
    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_enter().connect([this](double, double) { setHovering(true); });
    motion->signal_leave().connect([this] { setHovering(false); });
    add_controller(motion);

    // Hides the percentage and the minutes until there are values. It writes to all three labels,
    // so it has to come after they are made.
    update("", std::nullopt, std::nullopt);
}

// A popover attached with set_parent() must be detached by its parent before that parent goes. The
// extra reference from makeContextMenu() keeps menu_ valid here even if something else has already
// unparented it, so it is given back last.
FocusPill::~FocusPill() {
    if (!menu_) return;
    if (menu_->get_parent()) menu_->unparent();
    g_object_unref(menu_->gobj());
}

// A part without a value is hidden and its label keeps the old text, which is why the getters look
// at visibility first. With a progress of 0.4 and no minutes, for example, the percentage shows
// and minutesText() returns nothing.
void FocusPill::update(const std::string& title, std::optional<double> progress, std::optional<int> minutesLeft) {
    title_ = title;
    titleLabel_->set_text(title);
    percentage_->set_visible(progress.has_value());
    if (progress) percentage_->set_text(FocusProgress::percentageText(*progress));
    const auto minutes = FocusProgress::minutesLeftText(minutesLeft);
    minutes_->set_visible(minutes.has_value());
    if (minutes) minutes_->set_text(*minutes);
}

const std::string& FocusPill::title() const { return title_; }

// get_visible() is the label's own flag, so the answer does not depend on the pill being on
// screen.
std::optional<std::string> FocusPill::percentageText() const {
    if (!percentage_->get_visible()) return std::nullopt;
    return std::string(percentage_->get_text());
}

std::optional<std::string> FocusPill::minutesText() const {
    if (!minutes_->get_visible()) return std::nullopt;
    return std::string(minutes_->get_text());
}

// The first call with a model adds the click gesture; later calls find menuModel_ set and just
// replace the model and the hook, so one click does not open the menu twice.
void FocusPill::setContextMenu(const Glib::RefPtr<Gio::MenuModel>& menu, std::function<void()> prepare) {
    if (!menuModel_) {
        auto click = Gtk::GestureClick::create();
        click->set_button(GDK_BUTTON_SECONDARY);
        // The gesture is captured as a plain pointer: a RefPtr held by its own handler would be a
        // cycle that keeps it alive.
        click->signal_pressed().connect([this, click = click.get()](int, double x, double y) {
            click->set_state(Gtk::EventSequenceState::CLAIMED);
            const Gdk::Rectangle at(static_cast<int>(x), static_cast<int>(y), 1, 1);
            // The popover must exist before it can be pointed at the click. openContextMenu()
            // makes the same call again, which then does nothing.
            makeContextMenu();
            menu_->set_pointing_to(at);
            openContextMenu();
        });
        add_controller(click);
    }
    menuModel_ = menu;
    // A popover that was already made holds the earlier model and has to be given the new one.
    if (menu_) menu_->set_menu_model(menu);
    prepareMenu_ = std::move(prepare);
}

void FocusPill::makeContextMenu() {
    // Made when first opened: most pills never show their menu.
    if (menu_) return;
    menu_ = Gtk::make_managed<Gtk::PopoverMenu>(menuModel_);
    // set_parent() takes over the floating reference of the new widget; the reference added after
    // it is the pill's own, which the destructor releases.
    menu_->set_parent(*this);
    g_object_ref(menu_->gobj());  // kept until the pill goes, whatever takes it down first
    menu_->set_has_arrow(false);
}

// Without a model nothing happens and the hook does not run. Called directly rather than through a
// click, it leaves the popover's pointing rectangle as it was.
void FocusPill::openContextMenu() {
    if (!menuModel_) return;
    if (prepareMenu_) prepareMenu_();
    makeContextMenu();
    menu_->popup();
}

// A repeated enter or leave returns early, so it does not start the same fade again.
void FocusPill::setHovering(bool hovering) {
    if (hovering == hovering_) return;
    hovering_ = hovering;
    const double target = hovering ? 1.0 : FocusProgress::restingOpacity;
    animator_.animate(opacity_, {target}, VeruEnvironment::animation(*this, MotionToken::standard),
                      [this](const auto& value) { set_opacity(value[0]); });
}

}  // namespace quarn
