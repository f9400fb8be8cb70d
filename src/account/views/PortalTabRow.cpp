/*
 * Builds a button showing one remote tab as an icon beside two lines of text, and routes its
 * clicks. A primary click calls the stored callback directly; a secondary click builds the menu if
 * needed, places it and pops it up. The menu items reach the same callback, or the clipboard,
 * through an action group installed on the row.
 */
#include "account/views/PortalTabRow.hpp"

#include "base/I18n.hpp"
#include "base/Url.hpp"
#include "design/Veru.hpp"
#include "design/components/VeruPressStyle.hpp"
#include "design/components/VeruSymbolView.hpp"
#include "design/components/VeruText.hpp"
#include "design/components/VeruWidgets.hpp"

#include <giomm/menu.h>
#include <gdkmm/clipboard.h>
#include <gtkmm/box.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/label.h>

namespace quarn {

namespace {

// Text that does not parse, or parses without a host, comes back whole, so the second line still
// identifies the tab.
std::string hostLine(const std::string& text) {
    const auto address = Url::parse(text);
    if (!address || address->host().empty()) return text;
    return address->host();
}

}  // namespace

PortalTabRow::PortalTabRow(RemoteTab tab, const std::string& symbol,
                           std::function<void(const RemoteTab&, bool)> open)
    : tab_(std::move(tab)), open_(std::move(open)) {
    set_name("portal-tab");
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    row->set_margin_top(3);
    row->set_margin_bottom(3);
    auto* icon = Gtk::make_managed<VeruSymbolView>(symbol, 11);
    icon->setColor(Veru::secondary);
    icon->set_size_request(18, -1);
    icon->set_valign(Gtk::Align::CENTER);
    row->append(*icon);
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    column->set_hexpand(true);
    // Reads tab_ because the parameter was already moved from. An untitled tab shows its full
    // address here, above its host.
    auto& title = VeruText::label(tab_.title.empty() ? tab_.url : tab_.title, {.size = 13});
    title.set_ellipsize(Pango::EllipsizeMode::END);
    title.set_single_line_mode(true);
    column->append(title);
    auto& host = VeruText::label(hostLine(tab_.url), {.size = 10.5}, VeruText::Style::secondary);
    host.set_ellipsize(Pango::EllipsizeMode::END);
    host.set_single_line_mode(true);
    column->append(host);
    row->append(*column);
    set_child(*row);
    VeruPressStyle{.scale = 0.98, .haptic = VeruHaptics::Kind::tap}.apply(*this);
    VeruWidgets::setTooltip(*this, tab_.url);

    signal_clicked().connect([this] {
        // True asks for a new tab; openHere() passes false to the same callback, which may be
        // empty.
        if (open_) open_(tab_, true);
    });

    actions_ = Gio::SimpleActionGroup::create();
    actions_->add_action("open-here", [this] { openHere(); });
    actions_->add_action("copy", [this] { copyLink(); });
    // This prefix must match the one in contextMenu()'s action names, or the items find no action.
    insert_action_group("portal-tab", actions_);
    // The button lets go of its label only; the menu goes with it too.
    VeruWidgets::unparentChildrenOnDestroy(*this);

    auto click = Gtk::GestureClick::create();
    click->set_button(GDK_BUTTON_SECONDARY);
    click->signal_pressed().connect([this](int, double x, double y) {
        // The gesture reports positions relative to the row, which is also the menu's parent, so
        // they need no conversion. Fractions are cut: 12.7 becomes 12.
        Gdk::Rectangle at(static_cast<int>(x), static_cast<int>(y), 1, 1);
        contextMenu().set_pointing_to(at);
        contextMenu().popup();
    });
    add_controller(click);
}

Gtk::PopoverMenu& PortalTabRow::contextMenu() {
    // Later calls return the same menu, so only its position changes between clicks.
    if (!menu_) {
        auto model = Gio::Menu::create();
        model->append(tr("Open in This Tab"), "portal-tab.open-here");
        model->append(tr("Copy Link"), "portal-tab.copy");
        menu_ = Gtk::make_managed<Gtk::PopoverMenu>(model);
        menu_->set_has_arrow(false);
        menu_->set_parent(*this);
    }
    return *menu_;
}

// GTK may have freed the menu already: look only at what the C object still holds.
PortalTabRow::~PortalTabRow() { VeruWidgets::unparentPopovers(*this); }

void PortalTabRow::openHere() {
    if (open_) open_(tab_, false);
}

void PortalTabRow::copyLink() { get_clipboard()->set_text(tab_.url); }

}  // namespace quarn
