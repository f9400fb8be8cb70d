/*
 * Lists saved sessions and recently closed tabs in one keyed list, mixed with fixed rows for the
 * save button, headings and a hint. reload() loads content_, puts the fixed keys and the content's
 * keys in order and fills rowIndex_; the list then calls makeRow(), which handles fixed keys first
 * and finds the others through rowIndex_. In a private window the constructor stops early, so
 * list_ stays null, no signal is connected, and reload() and the row lookups allow for that.
 */
#include "views/sidebar/SessionsPanel.hpp"

#include "app/AppEnvironment.hpp"
#include "app/ProfileContext.hpp"
#include "base/I18n.hpp"
#include "design/Veru.hpp"
#include "design/components/SectionLabel.hpp"
#include "design/components/StateView.hpp"
#include "design/components/VeruSymbolView.hpp"
#include "design/components/VeruText.hpp"
#include "views/sidebar/KeyedList.hpp"
#include "windows/BrowserWindowState.hpp"
#include "windows/SessionStore.hpp"

namespace quarn {

SessionsPanel::SessionsPanel(BrowserWindowState& state, AppEnvironment& environment)
    : Glib::ObjectBase("QuarnSessionsPanel"),
      Gtk::Box(Gtk::Orientation::VERTICAL),
      state_(state),
      environment_(environment) {
    add_css_class("quarn-sessions-panel");
    if (state_.profile->isPrivate) {
        // reload() tests this flag and returns before it would use list_, which is null here.
        content_.isPrivate = true;
        auto* notice = Gtk::make_managed<StateView>("eyeglasses", tr("Private windows are never saved"), "",
                                                    Veru::secondary, std::nullopt, nullptr, true);
        notice->set_vexpand(true);
        append(*notice);
        return;
    }

    // Every part scrolls as one list: the button, the headings and the rows.
    list_ = Gtk::make_managed<KeyedList>([this](const std::string& key, size_t) { return makeRow(key); }, 4);
    list_->list().set_margin(12);
    append(*list_);

    // Nothing here subscribes to the session store, so saved sessions are read again when the
    // window's sheet changes. A delete from a row's menu calls reload() itself.
    state_.sheet.signalChanged().connect(sigc::track_obj([this](OverlaySheet) { reload(); }, *this));
    state_.recentlyClosed.signalChanged().connect(sigc::track_obj([this](const auto&) { reload(); }, *this));
    reload();
}

// Tells a Delete entry that outlives the panel not to call reload() on it.
SessionsPanel::~SessionsPanel() { *alive_ = false; }

void SessionsPanel::reload() {
    if (content_.isPrivate) return;
    content_ = SessionsPanelContent::load(environment_.sessionStore(), state_.recentlyClosed(), false);
    // These rows have no data in content_, so they are not indexed; makeRow() knows them by their
    // keys.
    std::vector<KeyedRow> rows{{"save", ""}, {"saved-heading", ""}};
    if (!content_.hasSessions) rows.push_back({"hint", ""});
    rowIndex_.clear();
    // The heading goes in once, before the first closed tab: for session, session, closed, closed
    // it comes before index 2. With no sessions the test for index 0 adds it, and with no closed
    // tabs it is left out. This relies on the content listing all sessions first.
    for (size_t i = 0; i < content_.rows.size(); ++i) {
        KeyedRow row = content_.rows[i].keyed();
        // The closed tabs come after the sessions, under their own heading.
        if (content_.rows[i].closedTab && (i == 0 || !content_.rows[i - 1].closedTab))
            rows.push_back({"closed-heading", ""});
        // The index is the position in content_.rows, not in the list: with sessions present,
        // content row 0 is list row 2. The key must be copied into the map before the row is moved
        // from.
        rowIndex_.emplace(row.key, i);
        rows.push_back(std::move(row));
    }
    list_->setRows(std::move(rows));
}

LibraryRow* SessionsPanel::sessionRow(const std::string& fileName) const {
    return dynamic_cast<LibraryRow*>(list_ ? list_->rowWidget("session:" + fileName) : nullptr);
}

LibraryRow* SessionsPanel::closedTabRow(const Uuid& id) const {
    return dynamic_cast<LibraryRow*>(list_ ? list_->rowWidget("closed:" + id.toString()) : nullptr);
}

namespace {

// Searches depth first and returns the first button, where the root itself counts. A null root
// gives null, so callers can pass on a failed row lookup unchecked.
Gtk::Button* buttonIn(Gtk::Widget* root) {
    if (!root) return nullptr;
    if (auto* button = dynamic_cast<Gtk::Button*>(root)) return button;
    for (Gtk::Widget* child = root->get_first_child(); child; child = child->get_next_sibling())
        if (auto* button = buttonIn(child)) return button;
    return nullptr;
}

}  // namespace

// Finds the button by searching the row's widgets, so another button placed before Restore in the
// row would be returned instead.
Gtk::Button* SessionsPanel::restoreButton(const std::string& fileName) const {
    return list_ ? buttonIn(list_->rowWidget("session:" + fileName)) : nullptr;
}

Gtk::Button* SessionsPanel::saveButton() const { return list_ ? buttonIn(list_->rowWidget("save")) : nullptr; }

Gtk::Widget* SessionsPanel::hint() const { return list_ ? list_->rowWidget("hint") : nullptr; }

// Builds the widget for a fixed key or a content row, and returns null for a key that is neither.
Gtk::Widget* SessionsPanel::makeRow(const std::string& key) {
    if (key == "save") {
        auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
        line->append(*Gtk::make_managed<VeruSymbolView>("tray.and.arrow.down", 13));
        line->append(*Gtk::make_managed<Gtk::Label>(tr("Save Current Session…")));
        auto* save = Gtk::make_managed<Gtk::Button>();
        save->set_child(*line);
        save->set_halign(Gtk::Align::START);
        save->set_margin_bottom(4);
        save->set_name("save-session");
        // The handler shares ownership of the window's state and does not use the panel.
        auto window = state_.shared_from_this();
        save->signal_clicked().connect([window] { window->performCommand(CommandID::saveSession); });
        return save;
    }
    if (key == "saved-heading") return Gtk::make_managed<SectionLabel>(tr("Saved sessions"));
    if (key == "closed-heading") {
        auto* label = Gtk::make_managed<SectionLabel>(tr("Recently closed tabs"));
        label->set_margin_top(10);
        return label;
    }
    if (key == "hint") {
        auto& label = VeruText::label(tr("Save the open windows and tabs under a name to bring them back later."),
                                      {.size = VeruText::calloutSize}, VeruText::Style::secondary);
        label.set_wrap(true);
        label.set_margin_top(4);
        label.set_margin_bottom(4);
        return &label;
    }
    // From here on the key must belong to a session or a closed tab.
    auto found = rowIndex_.find(key);
    if (found == rowIndex_.end()) return nullptr;
    const auto row = content_.rows[found->second];
    auto window = state_.shared_from_this();

    if (row.session) {
        const NamedSession session = *row.session;
        auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
        line->set_margin(6);
        auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 1);
        texts->set_hexpand(true);
        auto& name = VeruText::label(row.title(), {.size = 12.5, .weight = VeruText::medium});
        name.set_ellipsize(Pango::EllipsizeMode::END);
        texts->append(name);
        // Both lines give way to the Restore button in a narrow sidebar.
        auto& detail = VeruText::label(row.detail(), {.size = 10.5}, VeruText::Style::secondary);
        detail.set_ellipsize(Pango::EllipsizeMode::END);
        texts->append(detail);
        line->append(*texts);
        auto* restore = Gtk::make_managed<Gtk::Button>(tr("Restore"));
        restore->set_valign(Gtk::Align::CENTER);
        // Restoring needs only the environment and a copy of the session, so the handler does not
        // capture the panel.
        AppEnvironment* environment = &environment_;
        restore->signal_clicked().connect([environment, session] {
            SessionsPanelContent::restore(environment->sessionStore(), session,
                                          [environment](const SessionSnapshot& snapshot) {
                                              environment->openSessionSnapshot(snapshot);
                                          });
        });
        line->append(*restore);
        // The Delete entry does need the panel, for reload(), so it also carries a weak reference
        // to the flag the destructor clears.
        std::weak_ptr<bool> alive = alive_;
        // No click handler is passed: a session is brought back by its Restore button.
        return Gtk::make_managed<LibraryRow>(*line, nullptr, [this, alive, environment, session] {
            return std::vector<RowMenuItem>{{tr("Delete"), true, [this, alive, environment, session] {
                                                 // The session is deleted in any case; only the
                                                 // redraw depends on the panel still being there.
                                                 environment->sessionStore().deleteNamed(session);
                                                 if (auto live = alive.lock(); live && *live) reload();
                                             }}};
        });
    }

    // A row without a session must have a closed tab, since this is read without a check.
    const TabSnapshot tab = *row.closedTab;
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    line->set_margin_start(6);
    line->set_margin_end(6);
    // -1 leaves the width to the layout; 28 is the least height.
    line->set_size_request(-1, 28);
    auto* symbol = Gtk::make_managed<VeruSymbolView>("arrow.uturn.backward", 12);
    symbol->setColor(Veru::secondary);
    line->append(*symbol);
    auto& title = VeruText::label(SessionsPanelContent::closedTabTitle(tab), {.size = 12.5});
    title.set_ellipsize(Pango::EllipsizeMode::END);
    title.set_valign(Gtk::Align::CENTER);
    line->append(title);
    // A click reopens the copied tab through the window. The list is loaded again when the
    // window's recently closed tabs change.
    auto* widget = Gtk::make_managed<LibraryRow>(*line, [window, tab](bool) { window->reopen(tab); }, nullptr);
    return widget;
}

}  // namespace quarn
