/*
 * Builds the permission card as a tree of managed widgets and ties its controls to the banner's
 * model, which holds the prompt. The check box writes its state into the model at each toggle, so
 * the model already has the current choice when Deny, Allow or Escape calls it. Those three only
 * forward to the model; no code here hides or removes the banner.
 */
#include "views/window/PermissionBanner.hpp"

#include "base/I18n.hpp"
#include "design/CardStyle.hpp"
#include "design/Veru.hpp"
#include "design/components/VeruProminentButton.hpp"
#include "design/components/VeruSymbolView.hpp"
#include "design/components/VeruText.hpp"
#include "views/window/BorderedButton.hpp"
#include "views/window/CardView.hpp"
#include "views/window/ViewStyle.hpp"

#include <gtkmm/checkbutton.h>
#include <gtkmm/label.h>
#include <gtkmm/shortcutcontroller.h>

namespace quarn {

namespace {

constexpr int kPadding = 14;
constexpr int kSpacing = 10;
constexpr CardView::Shadow kShadow{0.18, 14, 6};

// The check box in the design system's colours rather than the theme's.
std::string checkBoxCss() {
    // Gives only the braced declarations; the caller puts the selector in front. The theme's
    // background image has to go because it would be painted over the accent colour.
    const auto rules = [](ColorScheme scheme) {
        return "{ background-image: none; background-color: " + Veru::accent.resolve(scheme).css() +
               "; border-color: transparent; color: white; }";
    };
    // The light rule has no scheme in its selector, so it also matches in dark mode. The dark rule
    // wins there because its extra class makes it more specific.
    return "checkbutton.quarn-remember { padding: 0; min-height: 0; }\n"
           "checkbutton.quarn-remember check { min-width: 14px; min-height: 14px; margin: 0 6px 0 0;"
           " border-radius: 4px; -gtk-icon-size: 12px; }\n"
           "checkbutton.quarn-remember check:checked " +
           rules(ColorScheme::light) + "\n.veru-dark checkbutton.quarn-remember check:checked " +
           rules(ColorScheme::dark) + "\n";
}

}  // namespace

// The prompt is moved into the model, so the body must read it through model_.prompt(); the
// parameter is left moved-from.
PermissionBanner::PermissionBanner(PermissionPrompt prompt)
    : Gtk::Box(Gtk::Orientation::VERTICAL), model_(std::move(prompt)) {
    installViewStyle("PermissionBanner", checkBoxCss());
    add_css_class("quarn-permission-banner");
    set_name("permission-banner");
    set_halign(Gtk::Align::CENTER);
    // One accessibility element holding its children.
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   PermissionBannerModel::title(model_.prompt()).c_str(), -1);

    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, kSpacing);
    column->set_halign(Gtk::Align::FILL);

    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, kSpacing);
    auto* icon = Gtk::make_managed<VeruSymbolView>(PermissionBannerModel::symbol(model_.prompt()), VeruText::title3Size);
    icon->setColor(Veru::accent);
    icon->set_valign(Gtk::Align::CENTER);
    header->append(*icon);
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    texts->set_valign(Gtk::Align::CENTER);
    // The texts take the row's spare width, which keeps the icon at its natural size at the start.
    texts->set_hexpand(true);
    auto& title = VeruText::label(PermissionBannerModel::title(model_.prompt()),
                                  {.size = VeruText::headlineSize, .weight = VeruText::semibold});
    title.set_wrap(true);
    // A word longer than the line is broken inside; otherwise its length would set the label's
    // minimum width and could push the card wider.
    title.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    title.set_name("permission-title");
    auto& detail = VeruText::label(PermissionBannerModel::detail(), {.size = VeruText::captionSize},
                                   VeruText::Style::secondary);
    detail.set_wrap(true);
    texts->append(title);
    texts->append(detail);
    header->append(*texts);
    column->append(*header);

    auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    auto& rememberText = VeruText::label(PermissionBannerModel::rememberLabel(), {.size = VeruText::calloutSize});
    remember_ = Gtk::make_managed<Gtk::CheckButton>();
    remember_->set_child(rememberText);
    remember_->add_css_class("quarn-remember");
    remember_->set_name("permission-remember");
    remember_->set_valign(Gtk::Align::CENTER);
    // Expanding pushes the two buttons to the row's end, while the start alignment keeps the check
    // box at its natural width, so the gap between them doesn't toggle it.
    remember_->set_hexpand(true);
    remember_->set_halign(Gtk::Align::START);
    // Runs only on a change: until the first toggle the model keeps its own initial value.
    remember_->signal_toggled().connect([this] { model_.remember = remember_->get_active(); });
    actions->append(*remember_);
    deny_ = Gtk::make_managed<BorderedButton>(tr("Deny"), [this] { model_.deny(); });
    deny_->set_name("permission-deny");
    actions->append(*deny_);
    allow_ = Gtk::make_managed<VeruProminentButton>(tr("Allow"), VeruProminentButton::Size::regular,
                                                    [this] { model_.allow(); });
    allow_->set_name("permission-allow");
    allow_->set_valign(Gtk::Align::CENTER);
    actions->append(*allow_);
    column->append(*actions);

    auto* card = Gtk::make_managed<CardView>(CardStyle{CardStyle::permissionBannerRadius}, kShadow);
    card->setPadding(kPadding, kPadding);
    card->setChild(column);
    // This is a minimum, not a fixed width: contents that need more than 460 still widen the card.
    // The height of -1 leaves it to the contents.
    card->set_size_request(width, -1);
    append(*card);

    // Deny is the cancel action: Escape answers it when nothing on the way
    // to the window took the key.
    auto shortcuts = Gtk::ShortcutController::create();
    // With the default local scope the shortcut would work only while the focus is inside the
    // banner; global scope lets it answer from elsewhere in the window.
    shortcuts->set_scope(Gtk::ShortcutScope::GLOBAL);
    shortcuts->add_shortcut(Gtk::Shortcut::create(Gtk::KeyvalTrigger::create(GDK_KEY_Escape),
                                                  Gtk::CallbackAction::create([this](Gtk::Widget&, const Glib::VariantBase&) {
                                                      model_.escape();
                                                      // Reports the key as handled, so Escape goes no
                                                      // further.
                                                      return true;
                                                  })));
    add_controller(shortcuts);
}

// Defined here because the header only forward-declares the button classes, and converting them to
// Gtk::Button needs their full definitions.
Gtk::Button& PermissionBanner::denyButton() { return *deny_; }
Gtk::Button& PermissionBanner::allowButton() { return *allow_; }

}  // namespace quarn
