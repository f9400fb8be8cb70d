/*
 * Shows saved pages as rows below a two-way filter, or a notice when the filter leaves nothing to
 * list. The filter, the library revision and the constructor all lead to reload(), which replaces
 * content_, rebuilds rowIndex_ and then gives the keys to the list, whose factory makeRow() looks
 * rows up in those two members. Opening, marking and removing go through ReadingListPanelContent
 * and never edit content_ directly; the list changes when the library revision does. Apart from
 * this, the constructor keeps the add button in step with the selected tab.
 */
#include "views/sidebar/ReadingListPanel.hpp"

#include "app/BrowserServices.hpp"
#include "base/I18n.hpp"
#include "design/Veru.hpp"
#include "design/components/StateView.hpp"
#include "design/components/VeruAppearance.hpp"
#include "design/components/VeruIconButton.hpp"
#include "design/components/VeruText.hpp"
#include "sync/SyncedLibrary.hpp"
#include "tabs/BrowserTab.hpp"
#include "views/sidebar/KeyedList.hpp"
#include "views/window/OrbitOverlay.hpp"
#include "views/window/ViewStyle.hpp"
#include "windows/BrowserWindowState.hpp"
#include "windows/WindowEnvironment.hpp"

#include <gtkmm/scrolledwindow.h>

#include <gtkmm/drawingarea.h>

namespace quarn {

namespace {

constexpr int kDotSide = 7;

// The Unread/All filter as a compact segmented picker: a quiet track in which
// the chosen segment stands out, in small regular text (the theme's toggle
// buttons are large, bold and hardly tell the chosen one apart when dark).
std::string filterStyle() {
    // Gives the colour rules for one scheme. The dark selector has one more class than the light
    // one, so where both match, the dark colours win.
    const auto rules = [](ColorScheme scheme) {
        const std::string selector =
            scheme == ColorScheme::dark ? ".veru-dark box.quarn-reading-filter" : "box.quarn-reading-filter";
        // The checked rule comes before the plain button rule, yet its text colour holds, because
        // the :checked state makes its selector more specific.
        return selector + " { background-color: " + Veru::hoverFill.resolve(scheme).css() + "; }\n" + selector +
               " > button:checked { background-color: " + Veru::selectionFill.resolve(scheme).css() +
               "; color: " + Veru::primary.resolve(scheme).css() + "; }\n" + selector +
               " > button { color: " + Veru::secondary.resolve(scheme).css() + "; }\n";
    };
    // Shape and font are the same in both schemes and are written once. The plain "background:
    // none" here also gives way to the more specific checked fill from the rules above.
    return "box.quarn-reading-filter { border-radius: 7px; padding: 2px; }\n"
           "box.quarn-reading-filter > button { min-height: 20px; padding: 0 10px; margin: 0; border-radius: 5px;"
           " font-size: 12px; font-weight: normal; background: none; border: none; box-shadow: none;"
           " transition: none; }\n"
           "box.quarn-reading-filter > button:checked { box-shadow: 0 1px 2px rgba(0, 0, 0, 0.15); }\n" +
           rules(ColorScheme::light) + rules(ColorScheme::dark);
}

// The unread mark: an accent dot, or the same space left empty once read.
Gtk::Widget* unreadDot(bool unread) {
    auto* dot = Gtk::make_managed<Gtk::DrawingArea>();
    dot->set_content_width(kDotSide);
    dot->set_content_height(kDotSide);
    dot->set_valign(Gtk::Align::CENTER);
    // A read item gets no draw function but keeps the content size, so the titles of read and
    // unread rows start at the same place.
    if (unread) {
        // The function belongs to the dot, so the captured pointer is valid whenever it runs. The
        // colour is resolved at each drawing, not when the row is built.
        dot->set_draw_func([dot](const Cairo::RefPtr<Cairo::Context>& cr, int width, int height) {
            const Rgba color = Veru::accent.resolve(VeruAppearance::schemeOf(*dot));
            cr->set_source_rgba(color.red, color.green, color.blue, color.alpha);
            // At the 7 by 7 size this is a circle around (3.5, 3.5) with radius 3.5. The smaller
            // side sets the radius, so the dot stays round in any other allocation.
            cr->arc(width / 2.0, height / 2.0, std::min(width, height) / 2.0, 0, 2 * G_PI);
            cr->fill();
        });
    }
    return dot;
}

}  // namespace

ReadingListPanel::ReadingListPanel(BrowserWindowState& state, BrowserServices& services)
    : Glib::ObjectBase("QuarnReadingListPanel"),
      Gtk::Box(Gtk::Orientation::VERTICAL),
      state_(state),
      services_(services) {
    add_css_class("quarn-reading-list-panel");

    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    header->set_margin(10);
    auto* filter = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
    installViewStyle("ReadingListPanel", filterStyle());
    filter->add_css_class("quarn-reading-filter");
    filter->set_homogeneous(true);
    filter->set_hexpand(true);
    filter->set_valign(Gtk::Align::CENTER);
    unread_ = Gtk::make_managed<Gtk::ToggleButton>(tr("Unread"));
    all_ = Gtk::make_managed<Gtk::ToggleButton>(tr("All"));
    unread_->set_name("reading-list-unread");
    all_->set_name("reading-list-all");
    // Grouping makes the two buttons exclusive: turning one on turns the other off.
    all_->set_group(*unread_);
    for (auto* button : {unread_, all_}) filter->append(*button);
    unread_->set_active(true);
    // One handler is enough, because a switch in either direction toggles this button once.
    // Listening to both buttons would load the list twice.
    all_->signal_toggled().connect([this] { reload(); });
    header->append(*filter);

    auto window = state_.shared_from_this();
    add_ = Gtk::make_managed<VeruIconButton>("plus", tr("Add to Reading List"), false, std::nullopt, 26, [window] {
        window->performCommand(CommandID::addToReadingList);
    });
    add_->set_name("reading-list-add");
    add_->set_valign(Gtk::Align::CENTER);
    header->append(*add_);
    append(*header);

    list_ = Gtk::make_managed<KeyedList>([this](const std::string& key, size_t) { return makeRow(key); }, 2);
    list_->list().set_margin_start(8);
    list_->list().set_margin_end(8);
    emptyHolder_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
    stack_ = Gtk::make_managed<Gtk::Stack>();
    stack_->set_vexpand(true);
    stack_->add(*list_, "list");
    // The notice wraps to the sidebar: a scroller lends it no natural width
    // of its own, so a long message never widens the sidebar.
    auto* emptyScroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    emptyScroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    emptyScroller->set_child(*emptyHolder_);
    stack_->add(*emptyScroller, "empty");
    append(*stack_);

    services_.libraryRevision.signalChanged().connect(sigc::track_obj([this](int64_t) { reload(); }, *this));
    // The add button follows the selected tab and its address.
    auto followTab = std::make_shared<sigc::connection>();
    auto refreshAdd = [this] { add_->set_sensitive(state_.canPerformCommand(CommandID::addToReadingList)); };
    auto follow = [this, followTab, refreshAdd] {
        // Without this, tabs selected earlier would go on refreshing the button. On the first run
        // the connection is empty and nothing happens.
        followTab->disconnect();
        if (auto tab = state_.selectedTab())
            *followTab = tab->url.signalChanged().connect(sigc::track_obj([refreshAdd](const auto&) { refreshAdd(); },
                                                                          *this));
        // Runs without a selected tab too, so the button is also updated when the selection
        // becomes empty.
        refreshAdd();
    };
    state_.selectedTabID.signalChanged().connect(sigc::track_obj([follow](const auto&) { follow(); }, *this));
    signal_destroy().connect([followTab] { followTab->disconnect(); });
    // Neither the selection nor the library has signalled yet, so the button and the list get
    // their first state here.
    follow();
    reload();
}

// The button itself stores the filter; there is no separate member to keep in step.
bool ReadingListPanel::showsRead() const { return all_->get_active(); }

// Turns on the button that stands for the wanted filter, and the group releases the other. If it
// is on already, nothing is toggled and the list is not loaded again.
void ReadingListPanel::setShowsRead(bool showsRead) { (showsRead ? all_ : unread_)->set_active(true); }

void ReadingListPanel::reload() {
    // The index below holds positions in this new content, so it must be rebuilt before setRows()
    // can ask makeRow() for a widget.
    content_ = ReadingListPanelContent::load(services_.library(), showsRead(), state_.environment.now());
    rowIndex_.clear();
    for (size_t i = 0; i < content_.rows.size(); ++i) rowIndex_.emplace(content_.rows[i].keyed().key, i);
    list_->setRows(content_.keyedRows());

    // The notice is built anew each time, since its title and shortcut can change. With the
    // pointer cleared, emptyState() is null while the list is shown.
    if (emptyState_) {
        emptyHolder_->remove(*emptyState_);
        emptyState_ = nullptr;
    }
    if (!content_.rows.empty()) {
        stack_->set_visible_child("list");
        return;
    }
    // The shortcut is looked up in the current settings. An empty label selects the message
    // without a key, which avoids a sentence with a gap in it.
    const std::string shortcut = OrbitOverlay::shortcutLabel(CommandID::addToReadingList, state_.environment.settings());
    const std::string message =
        shortcut.empty() ? tr("The list follows you to your other devices.")
                         : trFormat("Add the current page with %s. The list follows you to your other devices.",
                                    {shortcut});
    // The notice has no button: the label is nullopt and the action is null.
    emptyState_ = Gtk::make_managed<StateView>("eyeglasses", content_.emptyTitle, message, Veru::secondary,
                                               std::nullopt, nullptr, true);
    emptyState_->set_vexpand(true);
    emptyHolder_->append(*emptyState_);
    stack_->set_visible_child("empty");
}

// The "item:" prefix must match the keys the content makes. The result is null when the list has
// no widget for that address.
LibraryRow* ReadingListPanel::itemRow(const std::string& url) const {
    return dynamic_cast<LibraryRow*>(list_->rowWidget("item:" + url));
}

// Builds the row for a key of the current content, and returns null for any other key.
Gtk::Widget* ReadingListPanel::makeRow(const std::string& key) {
    auto found = rowIndex_.find(key);
    if (found == rowIndex_.end()) return nullptr;
    const auto& row = content_.rows[found->second];
    // Copied because the click and menu closures keep it, while the next reload() replaces
    // content_.
    const ReadingItem item = row.item;

    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    line->set_margin_start(8);
    line->set_margin_end(8);
    line->set_margin_top(6);
    line->set_margin_bottom(6);
    line->append(*unreadDot(!item.isRead));
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 1);
    texts->set_hexpand(true);
    texts->set_valign(Gtk::Align::CENTER);
    auto& title = VeruText::label(row.title, {.size = 12.5, .weight = item.isRead ? VeruText::regular : VeruText::medium});
    title.set_wrap(true);
    title.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    // The title wraps to at most two lines; the line limit works only together with wrapping and
    // the ellipsis.
    title.set_lines(2);
    title.set_ellipsize(Pango::EllipsizeMode::END);
    texts->append(title);
    auto& detail = VeruText::label(row.detail, {.size = 10.5}, VeruText::Style::secondary);
    detail.set_ellipsize(Pango::EllipsizeMode::END);
    detail.set_single_line_mode(true);
    texts->append(detail);
    line->append(*texts);

    auto window = state_.shared_from_this();
    BrowserServices* services = &services_;
    auto* widget = Gtk::make_managed<LibraryRow>(
        *line,
        [window, services, item](bool) {
            // The time is read at the click, not when the row was built.
            ReadingListPanelContent::open(*window, *services, item, window->environment.now());
        },
        [this, item] { return menuOf(item); });
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, row.title.c_str(),
                                   -1);
    return widget;
}

// Builds the entries for the item as it was when its row was made.
std::vector<RowMenuItem> ReadingListPanel::menuOf(const ReadingItem& item) {
    // The entries hold the window's state, which outlives every panel of the
    // window; the services outlive every window.
    auto window = state_.shared_from_this();
    BrowserServices* services = &services_;
    return {
        {tr("Open in New Tab"), false, [window, item] { ReadingListPanelContent::openInNewTab(*window, item); }},
        {item.isRead ? tr("Mark as Unread") : tr("Mark as Read"), false,
         [window, services, item] {
             // Label and action use the same captured read mark, so the entry does what it says: a
             // read item offers "Mark as Unread" and writes false.
             ReadingListPanelContent::setRead(*services, item, !item.isRead, window->environment.now());
         }},
        {tr("Copy Link"), false, [window, item] { ReadingListPanelContent::copyLink(*window, item); }},
        {tr("Remove"), true,
         [window, services, item] { ReadingListPanelContent::remove(*services, item, window->environment.now()); },
         true},
    };
}

}  // namespace quarn
