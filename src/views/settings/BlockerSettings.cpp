/*
 * Builds the content blocker section and keeps it in step with the settings record, the blocker's
 * rule state and the environment's block lists. A user action writes the settings or stores a
 * changed copy of the lists, and the rows are redrawn from the change notices by refreshRules,
 * refreshSites and refreshLists. updateList also keeps the running download and its outcome in
 * state_ and redraws by itself. The constructor creates the widgets before it connects the
 * observers, because the refresh methods use them without a check, and the destructor disconnects
 * observers that hold this.
 */
#include "views/settings/BlockerSettings.hpp"

#include "app/AppEnvironment.hpp"
#include "base/I18n.hpp"
#include "base/LocaleFormat.hpp"
#include "design/components/VeruProgressIndicator.hpp"
#include "design/components/VeruText.hpp"
#include "tabs/ContentBlockerService.hpp"

#include <algorithm>

namespace quarn {

namespace {

// The button is managed, so the container it is appended to takes over its lifetime; callers must
// place it in one. The name has to tell rows apart, which is why callers append a host or an id to
// it.
Gtk::Button& smallButton(const std::string& title, const std::string& name) {
    auto& button = *Gtk::make_managed<Gtk::Button>(title);
    button.set_name(name);
    button.add_css_class("small");
    button.set_valign(Gtk::Align::CENTER);
    return button;
}

// lastUpdated is optional, and its absence means that the list has not been fetched yet. The test
// comes first because the date is dereferenced below.
std::string statusLine(const BlockListSource& source) {
    if (!source.lastUpdated) return tr("Never downloaded");
    return trFormat("%s domains · updated %s",
                    {std::to_string(source.domainCount), formatAbbreviatedDateShortTime(*source.lastUpdated)});
}

}  // namespace

BlockerSettings::BlockerSettings(AppEnvironment& environment) : SettingsSectionView(environment) {
    auto& b = binding();

    auto& blocking = addGroup("");
    b.bindSwitch(blocking.addSwitch(tr("Block trackers and ads"), "settings-blocker-enabled"),
                 [](AppSettings& s) -> bool& { return s.contentBlockerEnabled; });
    // Kept as a member, like the advertising switch, because the follower below greys both out
    // while the blocker is off.
    trackers_ = &blocking.addSwitch(tr("Tracking and analytics servers"), "settings-blocker-trackers");
    b.bindSwitch(*trackers_, [](AppSettings& s) -> bool& { return s.blockTrackers; });
    ads_ = &blocking.addSwitch(tr("Advertising servers"), "settings-blocker-ads");
    b.bindSwitch(*ads_, [](AppSettings& s) -> bool& { return s.blockAds; });
    ruleCount_ = &blocking.addValue(tr("Active rules"), "", "settings-blocker-rule-count");
    ruleCount_->set_selectable(false);
    auto& warning = blocking.addWarning("");
    warning.set_name("settings-blocker-error");
    // The label that carries the text is taken to be the last child of the warning. The cast gives
    // null if it is some other widget, and refreshRules checks for that before it sets the text.
    error_ = dynamic_cast<Gtk::Label*>(warning.get_last_child());
    errorRow_ = warning.get_parent();  // the whole row comes and goes
    blocking.addNote(tr("Rules are compiled into WebKit, which blocks matching third-party requests itself. Quarn "
                        "Browser does not read your traffic to do this and cannot count what was blocked. Blocking "
                        "can occasionally break a page: turn it off for that site from the shield button."));

    sites_ = &addGroup(tr("Sites where blocking is off"));
    auto& none = sites_->addNote(tr("None."));
    none.set_name("settings-blocker-no-sites");
    // Hiding the note alone would leave its empty row in the group, so the parent row is what
    // refreshSites shows and hides.
    noSites_ = none.get_parent();

    lists_ = &addGroup(tr("Additional lists"));
    lists_->addNote(tr("Lists are downloaded only when you press Update, over HTTPS, without cookies. Only plain "
                       "“block this domain” entries are used; other rule types are ignored."));
    auto& addRow = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    address_ = Gtk::make_managed<Gtk::Entry>();
    address_->set_name("settings-blocker-list-address");
    address_->set_placeholder_text("https://…");
    address_->set_hexpand(true);
    // The placeholder is no name for assistive technology, so the entry gets an explicit
    // accessible label. The -1 ends the variadic list of properties and must stay last.
    gtk_accessible_update_property(GTK_ACCESSIBLE(address_->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   tr("List address (https)").c_str(), -1);
    auto& addressTitle = *Gtk::make_managed<Gtk::Label>(tr("List address (https)"));
    addRow.append(addressTitle);
    addRow.append(*address_);
    addAddress_ = &smallButton(tr("Add"), "settings-blocker-add-list");
    addRow.append(*addAddress_);
    lists_->addRow(addRow);
    // Added after the address row, so it stays at the bottom: refreshLists inserts its rows from
    // position 1, which pushes the address row and this message down.
    auto& message = lists_->addNote("");
    message.set_name("settings-blocker-message");
    message_ = &message;
    messageRow_ = message.get_parent();

    // Puts the typed text into a throwaway source to ask hasValidURL(), so the button follows the
    // same test that addCustomList applies before it stores anything.
    address_->signal_changed().connect([this] {
        BlockListSource probe;
        probe.url = address_->get_text();
        addAddress_->set_sensitive(probe.hasValidURL());
    });
    // Nothing has been typed yet and no change signal has fired, so the initial state is set by
    // hand.
    addAddress_->set_sensitive(false);
    addAddress_->signal_clicked().connect([this] { addCustomList(); });

    // The rule count, the compile state and the last error change separately, but all three lead
    // to refreshRules, which reads them afresh and ignores the signal's argument. The connections
    // are kept so that the destructor can cut them.
    auto& blocker = environment.blocker();
    observers_.push_back(blocker.ruleCount.signalChanged().connect([this](const int&) { refreshRules(); }));
    observers_.push_back(blocker.isCompiling.signalChanged().connect([this](const bool&) { refreshRules(); }));
    observers_.push_back(
        blocker.lastError.signalChanged().connect([this](const std::optional<std::string>&) { refreshRules(); }));
    observers_.push_back(environment.signalBlockListsChanged().connect([this](const BlockListState&) { refreshLists(); }));
    b.follow([this](const AppSettings& settings) {
        // The categories keep their values while the blocker is off.
        trackers_->set_sensitive(settings.contentBlockerEnabled);
        ads_->set_sensitive(settings.contentBlockerEnabled);
        refreshSites(settings);
    });
    // The signals report later changes only, so the present values are drawn once here.
    refreshRules();
    refreshLists();
}

// The blocker and the environment can go on signalling after this section is gone. Without the
// disconnects their signals would call lambdas holding a dead this.
BlockerSettings::~BlockerSettings() {
    for (auto& observer : observers_) observer.disconnect();
}

// While a compilation runs, the count is replaced by a text, because the number still held may
// belong to the previous rules. A missing error hides the whole row and clears the label, so old
// text cannot reappear with it.
void BlockerSettings::refreshRules() {
    auto& blocker = environment().blocker();
    ruleCount_->set_text(blocker.isCompiling() ? tr("Compiling…") : std::to_string(blocker.ruleCount()));
    const auto& error = blocker.lastError();
    errorRow_->set_visible(error.has_value());
    if (error_) error_->set_text(error.value_or(""));
}

void BlockerSettings::refreshSites(const AppSettings& settings) {
    // The follower runs for the whole settings record, so an unrelated change ends here and leaves
    // the rows and their focus in place. The comparison includes order. On the first call with no
    // hosts, both lists are empty and the "None." row stays as it was built.
    if (settings.blockerDisabledHosts == shownSites_) return;
    shownSites_ = settings.blockerDisabledHosts;
    // Rows have to leave the group before the vector is cleared, since these pointers are the only
    // record of which rows belong to sites.
    for (auto* row : siteRows_) sites_->removeRow(*row);
    siteRows_.clear();
    noSites_->set_visible(shownSites_.empty());
    // Row 0 is the "None." note, which stays in the group even when hidden. Two hosts therefore
    // take positions 1 and 2.
    int position = 1;  // after "None."
    for (const auto& host : shownSites_) {
        auto& line = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
        line.set_name("settings-blocker-site-" + host);
        auto& label = *Gtk::make_managed<Gtk::Label>(host);
        label.set_xalign(0);
        label.set_hexpand(true);
        label.set_ellipsize(Pango::EllipsizeMode::MIDDLE);
        line.append(label);
        auto& remove = smallButton(tr("Remove"), "settings-blocker-site-remove-" + host);
        // The host is captured by value: shownSites_ is overwritten by the next refresh, and a
        // reference into it would not survive that.
        remove.signal_clicked().connect([this, host] { removeDisabledHost(host); });
        line.append(remove);
        siteRows_.push_back(&sites_->insertRow(line, position++));
    }
}

// Rebuilds the source and suggestion rows from scratch, then shows the message of the last update.
// It reads the environment's lists and state_, so whoever changes state_ has to call it, as
// updateList does.
void BlockerSettings::refreshLists() {
    // Read in place: a copy would hold every downloaded host.
    const auto& lists = environment().blockLists();
    const auto& state = *state_;
    for (auto* row : listRows_) lists_->removeRow(*row);
    listRows_.clear();
    // Sources and suggestions share this counter. With two sources and one suggestion they take
    // positions 1, 2 and 3, and the address row follows at 4.
    int position = 1;  // after the note
    for (const auto& source : lists.sources) {
        const auto id = source.id.toString();
        auto& line = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
        line.set_name("settings-blocker-list-" + id);
        line.set_valign(Gtk::Align::CENTER);
        auto& labels = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
        labels.set_hexpand(true);
        labels.set_valign(Gtk::Align::CENTER);
        auto& name = *Gtk::make_managed<Gtk::Label>(source.name);
        name.set_xalign(0);
        name.set_ellipsize(Pango::EllipsizeMode::END);
        labels.append(name);
        auto& status = VeruText::label(statusLine(source), {.size = VeruText::captionSize}, VeruText::Style::secondary);
        status.set_name("settings-blocker-list-status-" + id);
        labels.append(status);
        line.append(labels);

        auto& enabled = *Gtk::make_managed<Gtk::Switch>();
        enabled.set_name("settings-blocker-list-enabled-" + id);
        enabled.set_valign(Gtk::Align::CENTER);
        // Set before the handler is connected, so that filling in the stored value does not count
        // as a user's switch and write the lists again.
        enabled.set_active(source.enabled);
        gtk_accessible_update_property(GTK_ACCESSIBLE(enabled.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                       source.name.c_str(), -1);
        enabled.property_active().signal_changed().connect(
            [this, &enabled, listID = source.id] { setListEnabled(listID, enabled.get_active()); });
        line.append(enabled);

        // An empty optional equals no id, so without a running download no row gets a spinner.
        if (state.updating == source.id) {
            auto& progress = *Gtk::make_managed<VeruProgressIndicator>(std::nullopt, VeruProgressIndicator::Style::spinner, 2);
            progress.set_name("settings-blocker-list-progress-" + id);
            progress.set_valign(Gtk::Align::CENTER);
            line.append(progress);
        }
        auto& update = smallButton(tr("Update"), "settings-blocker-list-update-" + id);
        // Disabled on each row, not just on the one being updated, because updateList accepts one
        // download at a time.
        update.set_sensitive(!state.updating);
        // Captures the whole source by value, as updateList passes it to the environment, while
        // the other handlers need just the id.
        update.signal_clicked().connect([this, source] { updateList(source); });
        line.append(update);
        auto& remove = smallButton(tr("Remove"), "settings-blocker-list-remove-" + id);
        remove.signal_clicked().connect([this, listID = source.id] { removeList(listID); });
        line.append(remove);
        listRows_.push_back(&lists_->insertRow(line, position++));
    }
    for (const auto& suggestion : lists.offeredSuggestions()) {
        auto& line = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
        auto& name = VeruText::label(suggestion.name, {}, VeruText::Style::secondary);
        name.set_hexpand(true);
        name.set_ellipsize(Pango::EllipsizeMode::END);
        line.append(name);
        auto& add = smallButton(tr("Add"), "settings-blocker-suggestion-" + suggestion.id.toString());
        add.signal_clicked().connect([this, suggestion] { addSuggestedList(suggestion); });
        line.append(add);
        listRows_.push_back(&lists_->insertRow(line, position++));
    }
    messageRow_->set_visible(state.message.has_value());
    message_->set_text(state.message.value_or(""));
}

// Removes each entry equal to the host. The host is copied into the change, so the change does not
// depend on the row whose button asked for it.
void BlockerSettings::removeDisabledHost(const std::string& host) {
    binding().write([host](AppSettings& s) { std::erase(s.blockerDisabledHosts, host); });
}

// Works on a copy, and stores it only if setListEnabled reports true; otherwise nothing is handed
// back to the environment.
void BlockerSettings::setListEnabled(const Uuid& id, bool enabled) {
    auto lists = environment().blockLists();
    if (lists.setListEnabled(id, enabled)) environment().setBlockLists(std::move(lists));
}

// Starts one download and shows its progress. The state is set and drawn first, so the spinner and
// the disabled buttons are in place before the request begins. A second call while updating is set
// returns without effect.
void BlockerSettings::updateList(const BlockListSource& source) {
    if (state_->updating) return;
    state_->updating = source.id;
    state_->message.reset();
    refreshLists();
    // The download belongs to the environment; this section hears of its end
    // only while it is still shown (its state goes with it).
    std::weak_ptr<State> weakState = state_;
    // The callback holds this as a bare pointer, so it must not touch it before the lock succeeds:
    // state_ is owned by the section, and a failed lock means the section is gone. The name is
    // copied for the message. There are three outcomes: an error gives its description, a count
    // gives the number of domains, and a success without a count leaves no message.
    environment().updateBlockList(source, [this, weakState, name = source.name](BlockListUpdateResult result) {
        auto state = weakState.lock();
        if (!state) return;
        state->updating.reset();
        if (!result)
            state->message = trFormat("“%s” could not be updated: %s", {name, result.error().description()});
        else if (*result)
            state->message = trFormat("%s domains loaded from “%s”.", {std::to_string(**result), name});
        refreshLists();
    });
}

// Stores the lists twice: first with the list's domains gone but its source still present, then
// with the source gone as well. Both steps change the same local copy, so the second store
// includes the first.
void BlockerSettings::removeList(const Uuid& id) {
    auto lists = environment().blockLists();
    lists.removeDomains(id);
    environment().setBlockLists(lists);
    lists.removeSources(id);
    environment().setBlockLists(std::move(lists));
}

void BlockerSettings::addSuggestedList(const BlockListSource& suggestion) {
    auto lists = environment().blockLists();
    lists.addSuggestedList(suggestion);
    environment().setBlockLists(std::move(lists));
}

// Checks the address again, since this method is public and can be called without the button that
// the check guards. Clearing the entry at the end fires its change handler, which sets the
// button's state anew.
void BlockerSettings::addCustomList() {
    const std::string url = address_->get_text();
    BlockListSource probe;
    probe.url = url;
    if (!probe.hasValidURL()) return;
    auto lists = environment().blockLists();
    lists.addCustomList(url);
    environment().setBlockLists(std::move(lists));
    address_->set_text("");
}

}  // namespace quarn
