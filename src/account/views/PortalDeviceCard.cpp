/*
 * Builds the card of one remote device and lets it expand and collapse. The constructor makes the
 * header, the menu and the first kCollapsedTabs rows; the other open tabs and the recently closed
 * ones go into two VeruReveal parts that setExpanded fills on demand. A click on the toggle only
 * calls the callback, and the card changes when setExpanded is called. Once a collapse has
 * finished, settle drops the rows, so the next expansion builds them anew.
 */
#include "account/views/PortalDeviceCard.hpp"

#include "account/views/PortalParts.hpp"
#include "design/components/VeruWidthLimit.hpp"
#include "account/views/PortalTabRow.hpp"
#include "base/I18n.hpp"
#include "base/LocaleFormat.hpp"
#include "design/Veru.hpp"
#include "design/components/VeruReveal.hpp"
#include "design/components/VeruSectionHeader.hpp"
#include "design/components/VeruSurface.hpp"
#include "design/components/VeruSymbolView.hpp"
#include "design/components/VeruText.hpp"
#include "design/components/VeruTintedText.hpp"
#include "design/components/VeruWidgets.hpp"

#include <giomm/menu.h>
#include <gtkmm/label.h>

namespace quarn {

namespace {

// Limits on a device's age: 900 seconds are 15 minutes, 86400 a full day. The comparisons are
// strict, so an age of exactly 900 seconds already falls in the next group.
constexpr auto kRecent = std::chrono::seconds(900);
constexpr auto kToday = std::chrono::seconds(86400);
constexpr Rgba kGreen{0.204, 0.78, 0.349};
constexpr Rgba kGray{0.557, 0.557, 0.576};

// Must use the same limits as activity(), whose words stand for this colour in the accessible
// label. An age of 600 seconds gives green, 3600 orange and 90000 gray. A time ahead of now, as
// from a device whose clock runs fast, gives a negative age and counts as recent.
DynamicColor activityColor(Date updatedAt, Date now) {
    const auto age = now - updatedAt;
    if (age < kRecent) return DynamicColor::fixed(kGreen);
    if (age < kToday) return Veru::orange;
    return DynamicColor::fixed(kGray);
}

}  // namespace

// Goes by elapsed time, not by the calendar: the middle group ends 24 hours after the update, not
// at midnight.
PortalDeviceCard::Activity PortalDeviceCard::activity(Date updatedAt, Date now) {
    const auto age = now - updatedAt;
    if (age < kRecent) return {tr("Active recently")};
    if (age < kToday) return {tr("Earlier today")};
    return {tr("Not seen for a while")};
}

PortalDeviceCard::PortalDeviceCard(PortalDevice device, bool isExpanded, const PortalHost& host,
                                   std::function<void()> toggle, Date now)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0), device_(std::move(device)), host_(host) {
    set_name("portal-device");
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    column->set_margin(14);

    // Header: symbol, name and age, menu.
    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    auto* symbol = Gtk::make_managed<VeruSymbolView>(portal::platformSymbol(device_.platform), 22);
    symbol->setGradient(Veru::accentGradient());
    // Reserves a width of at least 34, so that names line up between cards although their symbols
    // differ in width.
    symbol->set_size_request(34, -1);
    symbol->set_valign(Gtk::Align::CENTER);
    header->append(*symbol);
    auto* titles = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 1);
    titles->set_hexpand(true);
    titles->set_valign(Gtk::Align::CENTER);
    auto& name = VeruText::label(device_.name, {.size = 11, .weight = VeruText::semibold});
    name.set_ellipsize(Pango::EllipsizeMode::END);
    titles->append(name);
    auto* status = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 5);
    status->append(*Gtk::make_managed<portal::Dot>(activityColor(device_.updatedAt, now), 6));
    const std::string asOf =
        trFormat("Tabs as of %s", {formatRelativeDate(device_.updatedAt, now, RelativeDateStyle::full)});
    auto& asOfLabel = VeruText::label(asOf, {.size = VeruText::captionSize}, VeruText::Style::secondary);
    asOfLabel.set_ellipsize(Pango::EllipsizeMode::END);
    status->append(asOfLabel);
    // The dot tells the activity by colour alone, so the row's accessible label puts it into words
    // ahead of the age. The -1 in the call below ends its variable argument list.
    const std::string spoken = activity(device_.updatedAt, now).text + ", " + asOf;
    gtk_accessible_update_property(GTK_ACCESSIBLE(status->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, spoken.c_str(),
                                   -1);
    titles->append(*status);
    header->append(*titles);

    actions_ = Gio::SimpleActionGroup::create();
    auto model = Gio::Menu::create();
    // Adds one menu entry. The prefix must match the name under which the action group is inserted
    // below, or the entry finds no action. The recorded titles later decide whether the menu
    // button is enabled.
    auto item = [&](const std::string& title, const char* action, const char* icon) {
        auto entry = Gio::MenuItem::create(title, std::string("portal-device.") + action);
        entry->set_attribute_value("verb-icon", Glib::Variant<Glib::ustring>::create(icon));
        model->append_item(entry);
        menuTitles_.push_back(title);
    };
    // Each entry is added together with its action under the same condition, since GTK shows an
    // entry without an action as disabled.
    if (!device_.tabs.empty()) {
        // The action keeps its own copies of the tabs and the callback, so it does not need the
        // host reference after construction.
        actions_->add_action("open-all", [tabs = device_.tabs, openAll = host.openAll] {
            if (openAll) openAll(tabs);
        });
        item(fillFormat(tr("Open All %d Tabs Here"), {formatCount(static_cast<int64_t>(device_.tabs.size()))}),
             "open-all", "view-paged-symbolic");
    }
    if (host.canSend) {
        actions_->add_action("send", [target = device_, send = host.send] {
            if (send) send(target);
        });
        item(trFormat("Send This Window's Tabs to %s", {device_.name}), "send", "mail-send-symbolic");
    }
    insert_action_group("portal-device", actions_);
    menu_ = Gtk::make_managed<Gtk::MenuButton>();
    menu_->set_has_frame(false);
    menu_->set_child(*Gtk::make_managed<VeruSymbolView>("ellipsis.circle", 16));
    menu_->set_size_request(30, 30);
    menu_->set_valign(Gtk::Align::CENTER);
    VeruWidgets::setTooltip(*menu_, tr("More"));
    // The button shows just a symbol, so assistive technology needs a spoken name for it.
    gtk_accessible_update_property(GTK_ACCESSIBLE(menu_->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, tr("More").c_str(),
                                   -1);
    // The menu itself is made when first opened: most cards are never asked.
    menu_->set_create_popup_func([menu = menu_, model] { menu->set_menu_model(model); });
    // A menu with nothing in it is not offered.
    menu_->set_sensitive(!menuTitles_.empty());
    header->append(*menu_);
    column->append(*header);

    if (device_.tabs.empty() && device_.closed.empty())
        column->append(VeruText::label(tr("No open tabs"), {.size = VeruText::calloutSize}, VeruText::Style::secondary));

    // A device with exactly kCollapsedTabs tabs shows them all and gets no toggle; one more tab
    // makes the card expandable.
    const bool expandable = device_.tabs.size() > kCollapsedTabs;
    const size_t shown = expandable ? kCollapsedTabs : device_.tabs.size();
    for (size_t i = 0; i < shown; ++i)
        column->append(*Gtk::make_managed<PortalTabRow>(device_.tabs[i], "arrow.up.forward", host.open));

    if (expandable) {
        // The rest of the open tabs, then the button, then the recently closed
        // tabs: both parts grow out of the card when it expands.
        moreTabs_ = Gtk::make_managed<VeruReveal>();
        column->append(*moreTabs_);
        toggle_ = Gtk::make_managed<Gtk::Button>();
        toggle_->set_name("portal-device-toggle");
        toggle_->set_has_frame(false);
        toggle_->set_halign(Gtk::Align::START);
        // Starts empty because setExpanded writes the text before the constructor ends.
        toggleText_ = Gtk::make_managed<VeruTintedText>(
            "", VeruText::Font{.size = VeruText::captionSize, .weight = VeruText::medium}, Veru::accent);
        toggle_->set_child(*toggleText_);
        // Does not flip isExpanded_ itself, so the card cannot drift from the state its owner
        // keeps.
        toggle_->signal_clicked().connect([toggle = std::move(toggle)] {
            if (toggle) toggle();
        });
        column->append(*toggle_);
        // closedTabs_ stays null when nothing was closed recently, which is why the loops over
        // both parts test for null.
        if (!device_.closed.empty()) {
            closedTabs_ = Gtk::make_managed<VeruReveal>();
            column->append(*closedTabs_);
        }
        // Once collapsed, the pulled-out rows go: out of the focus chain and the accessibility tree.
        for (VeruReveal* part : {moreTabs_, closedTabs_})
            if (part) part->signalSettled().connect([this, part] { settle(*part); });
        // Comes after the toggle and both parts exist, since it sets them all. Without an
        // animation the card starts in its final state.
        setExpanded(isExpanded, MotionAnimation::none());
    }

    auto& surface = veruSurface(*column, VeruLevel::panel, 18, std::nullopt, true, false);
    auto* width = Gtk::make_managed<VeruWidthLimit>(kMaxWidth);
    width->set_halign(Gtk::Align::FILL);
    width->setChild(&surface);
    append(*width);
}

// Does nothing on a card without a toggle, which already shows all its open tabs.
void PortalDeviceCard::setExpanded(bool expanded, const MotionAnimation& animation) {
    if (!toggle_) return;
    // Set before the parts move, because settle reads it to tell a finished collapse from an
    // expansion.
    isExpanded_ = expanded;
    // The count covers all open tabs, including the rows already visible: twelve tabs read "Show
    // All 12 Tabs".
    const std::string title =
        expanded ? tr("Show Less")
                 : fillFormat(tr("Show All %d Tabs"), {formatCount(static_cast<int64_t>(device_.tabs.size()))});
    toggleText_->setText(title);
    VeruWidgets::setTooltip(*toggle_, title);
    // The rows are made the first time they are shown: most cards are never expanded.
    if (expanded && !moreTabs_->child()) {
        auto* rows = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
        // Continues where the constructor's rows stopped, so no tab is listed twice.
        for (size_t i = kCollapsedTabs; i < device_.tabs.size(); ++i)
            rows->append(*Gtk::make_managed<PortalTabRow>(device_.tabs[i], "arrow.up.forward", host_.open));
        moreTabs_->setChild(rows);
    }
    // An existing child means that a collapse was reversed before it settled; its rows are still
    // there and are used again.
    if (expanded && closedTabs_ && !closedTabs_->child()) {
        auto* closed = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
        auto* heading = Gtk::make_managed<VeruSectionHeader>(tr("Recently closed"));
        heading->set_margin_top(4);
        closed->append(*heading);
        for (size_t i = 0; i < device_.closed.size() && i < kShownClosedTabs; ++i)
            closed->append(*Gtk::make_managed<PortalTabRow>(device_.closed[i], "arrow.uturn.backward", host_.open));
        closedTabs_->setChild(closed);
    }
    for (VeruReveal* part : {moreTabs_, closedTabs_}) {
        if (!part) continue;
        // An earlier settle may have hidden the part, and it must be visible for its movement to
        // be seen, in either direction.
        part->set_visible(true);
        part->setRevealed(expanded, animation);
        // Without an animation the part is settled here directly instead of waiting for its
        // signal.
        if (animation.isNone()) settle(*part);
    }
}

// Runs at the end of a movement in either direction, hence the test: if the card was expanded
// again during a collapse, the rows must stay. Otherwise removing the child makes the next
// setExpanded build fresh rows.
void PortalDeviceCard::settle(VeruReveal& part) {
    if (isExpanded_) return;
    part.set_visible(false);
    part.setChild(nullptr);
}

}  // namespace quarn
