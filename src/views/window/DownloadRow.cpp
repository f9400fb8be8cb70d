/*
 * Presents one download item and turns button, menu and double-click input into calls on the
 * download manager. setItem binds the row: it drops the old connections, subscribes to the new
 * item's properties and refreshes. A change of state, name, risk or destination rebuilds the whole
 * content, while fraction and byte counts take the lighter refreshProgress. The buttons, the menu
 * and the double click all meet in perform, which calls the manager and leaves the widgets alone.
 * The context menu is filled again each time it opens.
 */
#include "views/window/DownloadRow.hpp"

#include "base/I18n.hpp"
#include "design/Veru.hpp"
#include "design/components/VeruIconButton.hpp"
#include "design/components/VeruSymbolView.hpp"
#include "design/components/VeruText.hpp"
#include "tabs/DownloadManager.hpp"
#include "views/window/ViewStyle.hpp"

#include <giomm/menu.h>
#include <glibmm/main.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/label.h>
#include <gtkmm/popovermenu.h>
#include <gtkmm/progressbar.h>

namespace quarn {

namespace {

using Action = DownloadRowContent::Action;
using Kind = DownloadItem::State::Kind;

constexpr int kSpacing = 10;
constexpr int kMargin = 8;
constexpr int kSymbolWidth = 26;
constexpr int kTextSpacing = 3;
constexpr double kButtonSize = 24;
constexpr double kNameSize = 12.5;
constexpr double kStatusSize = 10.5;

// The faint fill at half opacity, in both schemes.
constexpr const char* kStyle = R"(
.quarn-download-row { border-radius: 6px; background-color: alpha(black, 0.02); }
.veru-dark .quarn-download-row, .quarn-download-row.veru-dark { background-color: alpha(white, 0.0275); }
.quarn-download-row progressbar > trough, .quarn-download-row progressbar > trough > progress { min-height: 4px; }
)";

DynamicColor colorOf(DownloadRowContent::Tint tint) {
    switch (tint) {
    case DownloadRowContent::Tint::secondary: return Veru::secondary;
    case DownloadRowContent::Tint::orange: return Veru::orange;
    case DownloadRowContent::Tint::accent: return Veru::accent;
    }
    // Reached only by a value outside the enumerators, which then gets the secondary colour.
    return Veru::secondary;
}

// The action group and the menu entries both take their names from here, and a menu entry works
// only if the two agree. Renaming one here changes both sides together.
const char* actionName(Action action) {
    switch (action) {
    case Action::pause: return "pause";
    case Action::resume: return "resume";
    case Action::cancel: return "cancel";
    case Action::reveal: return "reveal";
    case Action::remove: return "remove";
    case Action::open: return "open";
    }
    return "";
}

}  // namespace

DownloadRow::DownloadRow(DownloadManager& downloads)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, kSpacing), downloads_(downloads) {
    installViewStyle("DownloadRow", kStyle);
    add_css_class("quarn-download-row");
    set_margin(0);
    set_valign(Gtk::Align::CENTER);

    symbol_ = Gtk::make_managed<VeruSymbolView>("arrow.down.doc", VeruText::title3Size);
    symbol_->set_size_request(kSymbolWidth, -1);
    symbol_->set_margin_start(kMargin);
    symbol_->set_margin_top(kMargin);
    symbol_->set_margin_bottom(kMargin);
    symbol_->set_valign(Gtk::Align::CENTER);
    append(*symbol_);

    auto* text = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, kTextSpacing);
    text->set_hexpand(true);
    text->set_valign(Gtk::Align::CENTER);
    text->set_margin_top(kMargin);
    text->set_margin_bottom(kMargin);
    name_ = &VeruText::label("", {kNameSize, VeruText::medium});
    name_->set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    name_->set_single_line_mode(true);
    name_->set_max_width_chars(1);  // take the row's width, not the name's
    name_->set_hexpand(true);
    text->append(*name_);
    bar_ = Gtk::make_managed<Gtk::ProgressBar>();
    bar_->set_hexpand(true);
    gtk_accessible_update_property(GTK_ACCESSIBLE(bar_->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   tr("Download progress").c_str(), -1);
    text->append(*bar_);
    status_ = &VeruText::label("", {kStatusSize}, VeruText::Style::secondary);
    status_->set_ellipsize(Pango::EllipsizeMode::END);
    status_->set_single_line_mode(true);
    status_->set_max_width_chars(1);
    status_->set_hexpand(true);
    text->append(*status_);
    append(*text);

    buttonBox_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 2);
    buttonBox_->set_valign(Gtk::Align::CENTER);
    buttonBox_->set_margin_end(kMargin);
    append(*buttonBox_);

    menuActions_ = Gio::SimpleActionGroup::create();
    // Only these three operations are in the group. A menu entry for pause, resume or cancel would
    // find no action behind it unless it were added here.
    for (Action action : {Action::open, Action::reveal, Action::remove})
        menuActions_->add_action(actionName(action), [this, action] { perform(action); });
    insert_action_group("download", menuActions_);
    menu_ = Gtk::make_managed<Gtk::PopoverMenu>();
    menu_->set_has_arrow(false);
    menu_->set_parent(*this);

    auto secondary = Gtk::GestureClick::create();
    secondary->set_button(GDK_BUTTON_SECONDARY);
    secondary->signal_pressed().connect([this](int, double x, double y) { popupMenu(x, y); });
    add_controller(secondary);

    auto primary = Gtk::GestureClick::create();
    primary->set_button(GDK_BUTTON_PRIMARY);
    primary->signal_pressed().connect([this](int presses, double, double) {
        // The press count goes on rising through a quick series of clicks, so testing for exactly
        // 2 opens the file once: a third press arrives as 3 and is ignored.
        if (presses == 2) perform(Action::open);
    });
    add_controller(primary);
}

DownloadRow::~DownloadRow() {
    // The item is shared and may outlive the row, while its handlers capture the row, so they must
    // be cut before the row goes.
    for (auto& connection : connections_) connection.disconnect();
}

void DownloadRow::setItem(std::shared_ptr<DownloadItem> item) {
    // The old item may still be downloading. Without this, its signals would go on refreshing a
    // row that now belongs to another download.
    for (auto& connection : connections_) connection.disconnect();
    connections_.clear();
    item_ = std::move(item);
    // With no item, refresh, perform and popupMenu return early, so input on an unbound row has no
    // effect.
    if (!item_) return;
    auto whole = [this] { refresh(); };
    auto progress = [this] { refreshProgress(); };
    connections_.push_back(item_->state.signalChanged().connect(sigc::hide(whole)));
    connections_.push_back(item_->filename.signalChanged().connect(sigc::hide(whole)));
    connections_.push_back(item_->risk.signalChanged().connect(sigc::hide(whole)));
    connections_.push_back(item_->destination.signalChanged().connect(sigc::hide(whole)));
    connections_.push_back(item_->fraction.signalChanged().connect(sigc::hide(progress)));
    connections_.push_back(item_->bytesReceived.signalChanged().connect(sigc::hide(progress)));
    connections_.push_back(item_->bytesExpected.signalChanged().connect(sigc::hide(progress)));
    // The signals report only later changes, so the item's present values are read once here.
    refresh();
}

void DownloadRow::refresh() {
    if (!item_) return;
    const bool hadButtons = !buttonWidgets_.empty();
    // Copied before content_ is replaced, because the test at the end compares the old button list
    // with the new one.
    const auto previousButtons = content_.actionButtons;
    content_ = DownloadRowContent::make(*item_);
    symbol_->setSymbol(content_.symbol);
    symbol_->setColor(colorOf(content_.tint));
    name_->set_text(content_.filename);
    // The label shortens a long name in the middle, so the tooltip carries the whole of it.
    name_->set_tooltip_text(content_.filename);
    status_->set_text(content_.status);
    bar_->set_visible(content_.showsBar);
    bar_->set_fraction(content_.barFraction);
    gtk_accessible_update_property(GTK_ACCESSIBLE(bar_->gobj()), GTK_ACCESSIBLE_PROPERTY_VALUE_TEXT,
                                   content_.barAccessibility.c_str(), -1);
    // Buttons are replaced only when their list differs or none exist yet. A change of name alone
    // therefore keeps the present widgets, along with any press or focus on them.
    if (!hadButtons || previousButtons != content_.actionButtons) showButtons();
}

// Only the bar and the status line change while bytes arrive.
void DownloadRow::refreshProgress() {
    if (!item_) return;
    // Outside the in-progress state a byte or fraction signal is answered with a full refresh,
    // since symbol, bar visibility and buttons depend on more than the numbers updated below.
    if (!item_->is(Kind::inProgress)) return refresh();
    // content_ is updated together with the widgets, so content() matches what the row shows. Its
    // button list is left alone, which keeps the comparison in refresh valid.
    content_.barFraction = DownloadRowContent::barValue(item_->fraction());
    content_.barAccessibility = DownloadRowContent::barAccessibilityValue(item_->fraction());
    content_.status = DownloadRowContent::statusLine(*item_, false);
    bar_->set_fraction(content_.barFraction);
    gtk_accessible_update_property(GTK_ACCESSIBLE(bar_->gobj()), GTK_ACCESSIBLE_PROPERTY_VALUE_TEXT,
                                   content_.barAccessibility.c_str(), -1);
    status_->set_text(content_.status);
}

void DownloadRow::showButtons() {
    // The box owns these managed buttons, and removing one may destroy it. The list is emptied
    // right after, and pointers taken earlier from buttons() must not be used any more.
    for (auto* button : buttonWidgets_) buttonBox_->remove(*button);
    buttonWidgets_.clear();
    for (const auto& entry : content_.actionButtons) {
        // Copied by value for the click handler, because entry refers into content_, which the
        // next refresh replaces.
        const Action action = entry.action;
        auto* button = Gtk::make_managed<VeruIconButton>(entry.symbol, entry.label, false, std::nullopt, kButtonSize,
                                                         [this, action] { perform(action); });
        button->set_sensitive(entry.enabled);
        buttonBox_->append(*button);
        buttonWidgets_.push_back(button);
    }
}

void DownloadRow::perform(Action action) {
    // The local pointer keeps the item alive for the whole call, even if the manager's work leads
    // the list to bind this row to another item or to none.
    auto item = item_;
    if (!item) return;
    switch (action) {
    case Action::pause: downloads_.pause(item); break;
    case Action::resume: {
        // Resuming goes on in its own turn of the main loop; the row does not wait.
        std::weak_ptr<DownloadItem> weak = item;
        // The callback holds the manager and a weak pointer but not the row, so the row may be
        // recycled or destroyed before it runs. An item that is gone by then is skipped. The
        // manager must still exist at that point.
        Glib::signal_idle().connect_once([&downloads = downloads_, weak] {
            if (auto item = weak.lock()) downloads.resume(item);
        });
        break;
    }
    case Action::cancel: downloads_.cancel(item); break;
    case Action::reveal: downloads_.reveal(item); break;
    case Action::remove: downloads_.remove(item); break;
    case Action::open: downloads_.open(item); break;
    }
}

void DownloadRow::rebuildMenu() {
    auto model = Gio::Menu::create();
    if (!item_) return menu_->set_menu_model(model);
    // The file's existence is asked for at this moment, so a file deleted since the last opening
    // is taken into account.
    for (const auto& entry : DownloadRowContent::menuItems(*item_, item_->fileExists())) {
        // The prefix is the name the group was inserted under: reveal becomes "download.reveal",
        // which leads to the action "reveal" in menuActions_.
        model->append(entry.title, std::string("download.") + actionName(entry.action));
        auto action = menuActions_->lookup_action(actionName(entry.action));
        // A menu entry has no enabled state of its own; it follows its action, so the flag is set
        // there. A failed lookup gives null and is passed over.
        if (auto simple = std::dynamic_pointer_cast<Gio::SimpleAction>(action)) simple->set_enabled(entry.enabled);
    }
    menu_->set_menu_model(model);
}

void DownloadRow::popupMenu(double x, double y) {
    if (!item_) return;
    rebuildMenu();
    // The menu points at a one-pixel square under the pointer, in the row's own coordinates.
    // Fractions are cut off, so x = 40.7 becomes 40.
    menu_->set_pointing_to(Gdk::Rectangle(static_cast<int>(x), static_cast<int>(y), 1, 1));
    menu_->popup();
}

}  // namespace quarn
