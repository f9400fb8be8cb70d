/*
 * Keeps a two-page stack that shows either a keyed list of remote tabs or a notice in its place.
 * Each refresh runs through reload(), which loads a new snapshot into content_, indexes its row
 * keys in rowIndex_ and hands the keys to the list. The list gets its widgets from makeRow(),
 * which finds a row's data by key through rowIndex_ and content_. Both must therefore be filled
 * and agree before setRows() is called. Clicks and menu entries work on the window's state and a
 * copy of the tab, so they need nothing from the panel.
 */
#include "views/sidebar/OtherDevicesPanel.hpp"

#include "account/AccountService.hpp"
#include "app/BrowserServices.hpp"
#include "base/I18n.hpp"
#include "design/Veru.hpp"
#include "design/components/StateView.hpp"
#include "design/components/VeruSymbolView.hpp"
#include "design/components/VeruText.hpp"
#include "design/components/VeruWidgets.hpp"
#include "sync/SyncCoordinator.hpp"
#include "views/sidebar/KeyedList.hpp"
#include "windows/BrowserWindowState.hpp"
#include "windows/WindowEnvironment.hpp"

#include <gtkmm/scrolledwindow.h>

namespace quarn {

namespace {

// The list's spacing is the 2 points between rows of a section; a new section
// adds the rest of its 10 points above its header.
constexpr int kRowSpacing = 2;
constexpr int kSectionSpacing = 10;

}  // namespace

OtherDevicesPanel::OtherDevicesPanel(BrowserWindowState& state, BrowserServices& services)
    : Glib::ObjectBase("QuarnOtherDevicesPanel"),
      Gtk::Box(Gtk::Orientation::VERTICAL),
      state_(state),
      services_(services) {
    add_css_class("quarn-other-devices-panel");
    // The factory ignores the position it is given, since makeRow() finds its row by key.
    list_ = Gtk::make_managed<KeyedList>([this](const std::string& key, size_t) { return makeRow(key); }, kRowSpacing);
    list_->list().set_margin(10);
    stateHolder_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
    stack_ = Gtk::make_managed<Gtk::Stack>();
    stack_->set_vexpand(true);
    stack_->add(*list_, "list");
    // The notice wraps to the sidebar: a scroller lends it no natural width
    // of its own, so a long message never widens the sidebar.
    auto* stateScroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    stateScroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    stateScroller->set_child(*stateHolder_);
    stack_->add(*stateScroller, "state");
    append(*stack_);

    // track_obj ties each connection to this panel, so a signal raised after the panel is
    // destroyed no longer reaches the captured pointer.
    services_.libraryRevision.signalChanged().connect(sigc::track_obj([this](int64_t) { reload(); }, *this));
    services_.account().session.signalChanged().connect(
        sigc::track_obj([this](const auto&) { reload(); }, *this));
    services_.sync().phase.signalChanged().connect(sigc::track_obj([this](const auto&) { reload(); }, *this));
    // The signals report later changes only, so the first content is read here.
    reload();
}

void OtherDevicesPanel::reload() {
    content_ = OtherDevicesPanelContent::load(services_, state_.environment.now());
    rowIndex_.clear();
    // emplace keeps the first entry: if two rows had the same key, it would lead to the earlier
    // one.
    for (size_t i = 0; i < content_.rows.size(); ++i) rowIndex_.emplace(content_.rows[i].keyed().key, i);
    list_->setRows(content_.keyedRows());

    // The old notice goes even when the list is shown next. Clearing the pointer keeps stateView()
    // from returning a removed widget and leaves it null while the list is on screen.
    if (stateView_) {
        stateHolder_->remove(*stateView_);
        stateView_ = nullptr;
    }
    if (content_.state == OtherDevicesPanelContent::State::list) {
        stack_->set_visible_child("list");
        return;
    }
    // Signed out leads to the account; any other state that is not the list leads to a sync, with
    // the message the content chose.
    const bool signedOut = content_.state == OtherDevicesPanelContent::State::signedOut;
    const CommandID command = signedOut ? CommandID::showAccount : CommandID::syncNow;
    auto window = state_.shared_from_this();
    stateView_ = Gtk::make_managed<StateView>(
        "laptopcomputer.and.iphone", signedOut ? tr("Tabs from your other devices") : tr("No tabs from other devices yet"),
        signedOut ? tr("Sign in to see what is open on your other computers, phones and tablets.")
                  : content_.emptyMessage,
        Veru::secondary, signedOut ? tr("Account…") : tr("Synchronize Now"),
        [window, command] { window->performCommand(command); }, true);
    stateView_->set_vexpand(true);
    // Unavailable until the command is (for example while sync is turned off).
    if (auto* button = stateView_->button()) button->set_sensitive(state_.canPerformCommand(command));
    stateHolder_->append(*stateView_);
    stack_->set_visible_child("state");
}

// Rebuilds the key the content gives a tab row, so both formats must stay the same: device "abc",
// index 2 in the closed section gives "closed:abc:2". The result is null when the list has no such
// widget.
LibraryRow* OtherDevicesPanel::tabRow(const std::string& deviceID, size_t index, bool closedSection) const {
    const std::string key = (closedSection ? "closed:" : "open:") + deviceID + ':' + std::to_string(index);
    return dynamic_cast<LibraryRow*>(list_->rowWidget(key));
}

// Builds a section header or a tab row, or returns null for a key that is not in the current
// content.
Gtk::Widget* OtherDevicesPanel::makeRow(const std::string& key) {
    auto found = rowIndex_.find(key);
    if (found == rowIndex_.end()) return nullptr;
    const auto& row = content_.rows[found->second];

    if (row.isHeader) {
        auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
        header->set_margin_start(6);
        header->set_margin_end(6);
        header->set_margin_bottom(2);
        // A later header adds 10 - 2 = 8 to the list's own 2, which makes the gap 10. The first
        // row has nothing above it to be set apart from.
        if (found->second > 0) header->set_margin_top(kSectionSpacing - kRowSpacing);
        auto* symbol = Gtk::make_managed<VeruSymbolView>(row.symbol, 12);
        symbol->setColor(Veru::secondary);
        symbol->set_valign(Gtk::Align::CENTER);
        header->append(*symbol);
        auto& title = VeruText::label(row.title, {.size = 11.5, .weight = VeruText::semibold});
        title.set_ellipsize(Pango::EllipsizeMode::END);
        title.set_hexpand(true);
        title.set_valign(Gtk::Align::CENTER);
        header->append(title);
        auto& time = VeruText::label(row.time, {.size = 10.5}, VeruText::Style::tertiary);
        time.set_valign(Gtk::Align::CENTER);
        header->append(time);
        return header;
    }

    // The closures below take this copy, because the next reload() replaces content_ and would
    // leave a reference dangling.
    const RemoteTab tab = row.tab;
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 1);
    texts->set_margin_start(8);
    texts->set_margin_end(8);
    texts->set_margin_top(5);
    texts->set_margin_bottom(5);
    const std::string title = OtherDevicesPanelContent::tabTitle(tab);
    auto& titleLabel = VeruText::label(title, {.size = 12.5});
    titleLabel.set_ellipsize(Pango::EllipsizeMode::END);
    titleLabel.set_single_line_mode(true);
    texts->append(titleLabel);
    auto& host = VeruText::label(OtherDevicesPanelContent::tabSubtitle(tab), {.size = 10.5}, VeruText::Style::secondary);
    host.set_ellipsize(Pango::EllipsizeMode::END);
    host.set_single_line_mode(true);
    texts->append(host);

    // The entries hold the window's state, which outlives every panel of the window.
    auto window = state_.shared_from_this();
    auto* widget = Gtk::make_managed<LibraryRow>(
        *texts, [window, tab](bool) { OtherDevicesPanelContent::open(*window, tab); },
        [window, tab] {
            return std::vector<RowMenuItem>{
                {tr("Copy Link"), false, [window, tab] { OtherDevicesPanelContent::copyLink(*window, tab); }}};
        });
    // Title and host may be cut short with an ellipsis, so the tooltip gives the full address.
    VeruWidgets::setTooltip(*widget, tab.url);
    // This is a variadic C call: it needs a plain C string, and the -1 ends the list of
    // properties.
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, title.c_str(), -1);
    return widget;
}

}  // namespace quarn
