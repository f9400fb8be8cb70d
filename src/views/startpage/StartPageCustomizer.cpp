/*
 * Builds one checkbox for each start page toggle, one swatch for each theme and the motion
 * checkbox, then fills them all from the settings. A user's change goes from the control's handler
 * to the environment as new settings; refresh() brings settings back to the controls. Since
 * setting a checkbox also fires its handler, refreshing_ marks the time in which handlers must not
 * write, which keeps the two directions from feeding each other.
 */
#include "views/startpage/StartPageCustomizer.hpp"

#include "base/I18n.hpp"
#include "design/AnimationTransaction.hpp"
#include "design/components/AmbientThemeSwatch.hpp"
#include "design/components/VeruText.hpp"
#include "startpage/StartPageCustomization.hpp"
#include "windows/WindowEnvironment.hpp"

#include <gtkmm/grid.h>
#include <gtkmm/separator.h>

namespace quarn {

namespace {

constexpr int kSpacing = 8;
constexpr int kPadding = 16;
constexpr int kGridSpacing = 10;
// Three cells and two gaps take 3 * 84 + 2 * 10 = 272; a fourth cell would need 366.
constexpr int kGridColumns = 3;  // cells of at least 84 points in the 288 inside the padding
constexpr int kDividerPadding = 2;

}  // namespace

StartPageCustomizer::StartPageCustomizer(WindowEnvironment& environment)
    : Gtk::Box(Gtk::Orientation::VERTICAL, kSpacing), environment_(environment) {
    add_css_class("quarn-start-customizer");
    set_margin(kPadding);
    // Fixed width: long translations wrap instead of widening the panel.
    set_size_request(kWidth - 2 * kPadding, -1);

    append(VeruText::label(tr("Start page"), {.size = VeruText::headlineSize, .weight = VeruText::semibold}));

    for (const StartPageToggle& toggle : startPageToggles()) {
        auto* check = Gtk::make_managed<Gtk::CheckButton>(tr(toggle.label));
        // The toggle is captured by reference, so the entries that startPageToggles() hands out
        // must outlive the panel.
        check->signal_toggled().connect([this, &toggle, check] {
            if (refreshing_) return;
            // Starts from the settings as they are at the click, so changes made elsewhere since
            // the panel opened are kept.
            environment_.setSettings(withToggle(environment_.settings(), toggle, check->get_active()));
        });
        append(*check);
        checks_.push_back(check);
    }

    auto* divider = Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL);
    divider->set_margin_top(kDividerPadding);
    divider->set_margin_bottom(kDividerPadding);
    append(*divider);

    append(VeruText::label(tr("Ambient theme"), {.size = VeruText::calloutSize + 1, .weight = VeruText::medium}));

    auto* grid = Gtk::make_managed<Gtk::Grid>();
    grid->set_row_spacing(kGridSpacing);
    grid->set_column_spacing(kGridSpacing);
    grid->set_column_homogeneous(true);
    int index = 0;
    for (const auto& themeCase : allEnumCases<AmbientTheme>()) {
        const AmbientTheme theme = themeCase.value;
        auto* swatch = Gtk::make_managed<AmbientThemeSwatch>(theme, false);
        swatch->set_halign(Gtk::Align::CENTER);
        swatch->signal_clicked().connect([this, theme] { selectTheme(theme); });
        // Fills row by row: index 4, the fifth theme, lands in column 1 of row 1.
        grid->attach(*swatch, index % kGridColumns, index / kGridColumns);
        swatches_.push_back(swatch);
        ++index;
    }
    append(*grid);

    motion_ = Gtk::make_managed<Gtk::CheckButton>(tr("Animate the background"));
    motion_->signal_toggled().connect([this] {
        if (refreshing_) return;
        environment_.setSettings(withAmbientMotion(environment_.settings(), motion_->get_active()));
    });
    append(*motion_);

    note_ = &VeruText::label(tr("Motion always stops when animations are turned off, in power saver mode and when "
                                "the window is in the background."),
                             {.size = VeruText::captionSize}, VeruText::Style::secondary);
    note_->set_wrap(true);
    note_->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    note_->set_max_width_chars(1);  // wrap within the panel's width, never widen it
    note_->set_hexpand(true);
    append(*note_);

    // Must come last: it goes through checks_ and swatches_ and dereferences motion_, which has no
    // value before it is created above.
    refresh(environment_.settings());
}

void StartPageCustomizer::refresh() { refresh(environment_.settings()); }

void StartPageCustomizer::refresh(const AppSettings& settings) {
    refreshing_ = true;
    const auto toggles = startPageToggles();
    // checks_[i] belongs to toggles[i] because the constructor went through the same list in the
    // same order; the list must not change its length or order in between. The member pointer
    // picks the setting that the toggle stands for.
    for (size_t i = 0; i < toggles.size(); ++i) checks_[i]->set_active(settings.startPage.*(toggles[i].field));
    for (AmbientThemeSwatch* swatch : swatches_) {
        const bool selected = swatch->theme() == settings.startPage.ambient;
        if (swatch->isSelected() != selected) swatch->setSelected(selected);
    }
    motion_->set_active(settings.ambientMotionEnabled);
    refreshing_ = false;
}

bool StartPageCustomizer::isSelected(AmbientTheme theme) const {
    return environment_.settings().startPage.ambient == theme;
}

void StartPageCustomizer::selectTheme(AmbientTheme theme) {
    // The click itself marks no swatch: the marks follow from the new settings through refresh().
    withAnimation(MotionToken::expressive,
                  [&] { environment_.setSettings(withAmbient(environment_.settings(), theme)); });
}

}  // namespace quarn
