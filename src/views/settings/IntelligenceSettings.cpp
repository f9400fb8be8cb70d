/*
 * Builds the assistant section: general options, one group per provider, and buttons that append a
 * provider from a preset. The configuration lives in AppSettings, while key drafts, key presence,
 * errors and test results live in maps keyed by provider id and so outlast a rebuild of the
 * provider widgets. refresh copies both into the widgets with refreshing_ set, which keeps the
 * settings handlers from writing those values back. Keyring and probe answers arrive in callbacks
 * that change the maps or the record and lead to another refresh. Keys pass through keys_, not
 * through the settings record.
 */
#include "views/settings/IntelligenceSettings.hpp"

#include "app/AppEnvironment.hpp"
#include "assistant/AIConversationStore.hpp"
#include "assistant/AssistantSession.hpp"
#include "assistant/ProviderSettings.hpp"
#include "base/I18n.hpp"
#include "design/Veru.hpp"
#include "design/components/VeruSectionHeader.hpp"
#include "design/components/VeruSymbolView.hpp"
#include "design/components/VeruText.hpp"

#include <algorithm>

namespace quarn {

namespace ps = providerSettings;

namespace {

// The -1 ends the variadic property list. The label goes in as a C string, hence c_str().
void setAccessibleLabel(Gtk::Widget& widget, const std::string& label) {
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
}

// Starts hidden, so a provider without an error shows no empty line; showMessage reveals it when
// there is a text.
Gtk::Label& orangeLabel(const std::string& name) {
    auto& label = *Gtk::make_managed<Gtk::Label>();
    label.set_xalign(0);
    label.set_wrap(true);
    label.set_name(name);
    VeruText::setFixedColor(label, 1, 0.584, 0);
    label.set_visible(false);
    return label;
}

// A GTK entry passes the keyboard focus to a text widget inside it, so the entry itself is asked
// for FOCUS_WITHIN. The mask is compared with the flag because the state holds other flags as
// well.
bool hasFocus(Gtk::Widget& widget) {
    return (widget.get_state_flags() & Gtk::StateFlags::FOCUS_WITHIN) == Gtk::StateFlags::FOCUS_WITHIN;
}

// Copies a stored value into an entry unless the user is in it. Skipping equal text matters too,
// since set_text would replace the contents and disturb cursor and selection for nothing.
void showText(Gtk::Entry& entry, const std::string& text) {
    // The user's typing is left alone.
    if (!hasFocus(entry) && std::string(entry.get_text()) != text) entry.set_text(text);
}

// Null means that there is nothing to report and hides the label. It pairs with lookup, which
// returns null for an id without an entry.
void showMessage(Gtk::Label& label, const std::string* text) {
    label.set_visible(text != nullptr);
    if (text && std::string(label.get_text()) != *text) label.set_text(*text);
}

// Unlike operator[], this adds no entry for a missing key, so asking for an error does not create
// an empty one. The pointer leads into the map and is valid only while that entry exists.
template <class Map>
const typename Map::mapped_type* lookup(const Map& map, const std::string& key) {
    auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

}  // namespace

std::string IntelligenceSettings::keyNotSavedMessage() {
    return tr("The key could not be saved to the keyring.");
}

std::string IntelligenceSettings::keyNotRemovedMessage() {
    return tr("The key could not be removed from the keyring.");
}

// keys_ is set up from the environment's secrets and scheduler before any widget exists. The
// follower and the first key reading come at the very end, because refresh uses widgets created
// throughout this constructor.
IntelligenceSettings::IntelligenceSettings(AppEnvironment& environment)
    : SettingsSectionView(environment), keys_(environment.secrets(), environment.scheduler()) {
    auto& b = binding();

    auto& top = addGroup("");
    b.bindSwitch(top.addSwitch(tr("Enable Quarn Intelligence"), "settings-ai-enabled"),
                 [](AppSettings& s) -> bool& { return s.aiEnabled; });
    top.addNote(tr("Optional. It is off by default and uses a model you choose: a local endpoint on this computer, "
                   "or a service for which you provide your own API key. Page content is sent only when you start "
                   "an action and confirm the preview. The assistant can read a page; it cannot click, buy, send or "
                   "publish anything."));

    auto& behaviour = addGroup(tr("Behaviour"));
    b.bindSwitch(behaviour.addSwitch(tr("Prefer a local endpoint when one is running"), "settings-ai-prefer-local"),
                 [](AppSettings& s) -> bool& { return s.aiPreferLocal; });
    // Made without choices and bound by hand: they depend on the provider list, which changes at
    // run time, whereas bindDropDown is given a fixed list of values. refresh fills them in.
    activeProvider_ = &behaviour.addDropDown(tr("Active provider"), {}, "settings-ai-active-provider");
    activeChoices_ = std::dynamic_pointer_cast<Gtk::StringList>(activeProvider_->get_model());
    activeProvider_->property_selected().signal_changed().connect([this] {
        // refresh changes the choices and the selection itself, and without this test each such
        // step would be stored as if the user had chosen it.
        if (refreshing_) return;
        const auto index = activeProvider_->get_selected();
        // Also covers "nothing selected": GTK reports that as GTK_INVALID_LIST_POSITION, the
        // largest guint, which is never below the number of values.
        if (index >= activeValues_.size()) return;
        binding().write([&](AppSettings& s) { s.aiActiveProviderID = activeValues_[index]; });
    });
    // Split into two vectors filled in the same pass, so that label i and value i describe the
    // same limit.
    std::vector<std::string> limitLabels;
    std::vector<int> limitValues;
    for (const auto& limit : ps::pageLimitChoices()) {
        limitLabels.push_back(limit.label);
        limitValues.push_back(limit.characters);
    }
    b.bindDropDown<int>(behaviour.addDropDown(tr("Maximum page text per request"), limitLabels, "settings-ai-max-page"),
                        limitValues, [](AppSettings& s) -> int& { return s.aiMaxPageCharacters; });
    b.bindSwitch(behaviour.addSwitch(tr("Keep a local history of answers"), "settings-ai-keep-history"),
                 [](AppSettings& s) -> bool& { return s.aiKeepHistory; });
    storedAnswers_ = &behaviour.addValue(tr("Stored answers"), "0", "settings-ai-stored-answers");
    behaviour.addButton(tr("Erase History"), true, "settings-ai-erase-history").signal_clicked().connect([this] {
        eraseHistory();
    });
    behaviour.addNote(tr("The history keeps the task, the answer and the site name — never the page text. It is not "
                         "recorded in private windows."));

    // A column of its own between the two groups, so that buildProviders can empty it without
    // touching the groups above and below. It is added here because the order of adding decides
    // the place.
    providerColumn_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 20);
    providerColumn_->set_name("settings-ai-providers");
    addToColumn(*providerColumn_);

    auto& add = addGroup(tr("Add a provider"));
    auto& presets = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    const std::pair<ps::Preset, std::string> buttons[] = {
        {ps::Preset::localModel, tr("Local model (Ollama, LM Studio…)")},
        {ps::Preset::anthropic, "Anthropic"},
        {ps::Preset::openAICompatible, tr("OpenAI-compatible")},
    };
    // Parallel to the presets above: names[i] belongs to buttons[i], so both arrays must be
    // extended together.
    const char* names[] = {"settings-ai-add-local", "settings-ai-add-anthropic", "settings-ai-add-openai"};
    for (size_t i = 0; i < std::size(buttons); ++i) {
        auto& button = *Gtk::make_managed<Gtk::Button>(buttons[i].second);
        button.set_name(names[i]);
        // Adds a new provider on each click, even if the preset was used before. Its group appears
        // once refresh finds an id list that differs from shownIds_.
        button.signal_clicked().connect([this, preset = buttons[i].first] {
            binding().write([&](AppSettings& s) { s.aiProviders.push_back(ps::make(preset)); });
        });
        presets.append(button);
    }
    presets.set_valign(Gtk::Align::CENTER);
    add.addRow(presets);

    b.follow([this](const AppSettings& settings) { refresh(settings); });
    raiseKeyRevision();
}

IntelligenceSettings::~IntelligenceSettings() = default;

// Replaces the provider widgets as a whole. The views hold plain pointers to widgets just removed
// from the column, so they are dropped before new ones are made. Drafts, errors and test results
// stay in their maps and are put back by refreshProvider.
void IntelligenceSettings::buildProviders(const std::vector<AIProviderConfig>& providers) {
    while (auto* child = providerColumn_->get_first_child()) providerColumn_->remove(*child);
    providers_.clear();
    shownIds_.clear();
    for (const auto& provider : providers) addProvider(provider);
}

// Creates the widgets of one provider and connects them, but leaves the values empty for
// refreshProvider to fill. The handlers capture the provider's id instead of its index or address,
// since both can change when the list is edited.
void IntelligenceSettings::addProvider(const AIProviderConfig& provider) {
    auto view = std::make_unique<ProviderView>();
    const std::string id = provider.id;
    view->id = id;
    auto& group = *Gtk::make_managed<SettingsGroup>(ps::header(provider));
    group.set_name("settings-provider-" + id);
    view->group = &group;

    view->name = &group.addEntry(tr("Name"), "", "settings-provider-name");
    // The entry is captured as a plain pointer, because view is moved into providers_ at the end
    // and the local variable is empty after that.
    view->name->signal_changed().connect([this, id, entry = view->name] {
        if (!refreshing_) writeProvider(id, [&](AIProviderConfig& p) { p.name = entry->get_text(); });
    });
    view->kind = &group.addDropDown(tr("Protocol"), {tr("OpenAI-compatible"), "Anthropic"}, "settings-provider-kind");
    view->kind->property_selected().signal_changed().connect([this, id, choice = view->kind] {
        // Position 0 is the OpenAI-compatible protocol and 1 is Anthropic, and refreshProvider has
        // to use the same order. The test for more than 1 filters out GTK's value for no
        // selection.
        if (refreshing_ || choice->get_selected() > 1) return;
        const auto kind = choice->get_selected() == 0 ? AIProviderKind::openAICompatible : AIProviderKind::anthropic;
        writeProvider(id, [&](AIProviderConfig& p) { p.kind = kind; });
    });
    view->baseURL = &group.addEntry(tr("Endpoint address"), "", "settings-provider-address");
    view->baseURL->signal_changed().connect([this, id, entry = view->baseURL] {
        if (!refreshing_) writeProvider(id, [&](AIProviderConfig& p) { p.baseURL = entry->get_text(); });
    });
    view->model = &group.addEntry(tr("Model"), "", "settings-provider-model");
    view->model->signal_changed().connect([this, id, entry = view->model] {
        if (!refreshing_) writeProvider(id, [&](AIProviderConfig& p) { p.model = entry->get_text(); });
    });
    view->requiresKey = &group.addSwitch(tr("Requires an API key"), "settings-provider-requires-key");
    view->requiresKey->property_active().signal_changed().connect([this, id, toggle = view->requiresKey] {
        if (!refreshing_) writeProvider(id, [&](AIProviderConfig& p) { p.requiresKey = toggle->get_active(); });
    });

    // The key row: a secure field that never shows a stored key, Save Key, Delete Key.
    auto& keyBox = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
    auto& keyRow = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    keyRow.set_valign(Gtk::Align::CENTER);
    view->key = Gtk::make_managed<Gtk::PasswordEntry>();
    view->key->set_name("settings-provider-key");
    view->key->set_hexpand(true);
    view->key->set_show_peek_icon(true);
    keyRow.append(*view->key);
    view->saveKey = Gtk::make_managed<Gtk::Button>(tr("Save Key"));
    view->saveKey->set_name("settings-provider-save-key");
    keyRow.append(*view->saveKey);
    view->deleteKey = Gtk::make_managed<Gtk::Button>(tr("Delete Key"));
    view->deleteKey->set_name("settings-provider-delete-key");
    view->deleteKey->add_css_class("destructive-action");
    keyRow.append(*view->deleteKey);
    keyBox.append(keyRow);
    view->keyError = &orangeLabel("settings-provider-key-error");
    keyBox.append(*view->keyError);
    group.addRow(keyBox);
    // The parent is the row only after addRow has run. It is kept so that the whole row can vanish
    // when the provider needs no key.
    view->keyRow = keyBox.get_parent();
    // Has no refreshing_ test, unlike the handlers above: it fills a map and leaves the settings
    // alone, and refreshProvider sets the field to the very draft that is stored here.
    view->key->signal_changed().connect([this, id, entry = view->key, save = view->saveKey] {
        keyDrafts_[id] = entry->get_text();
        save->set_sensitive(!keyDrafts_[id].empty());  // blanks are a key too
    });
    view->saveKey->signal_clicked().connect([this, id] { saveKey(id); });
    view->deleteKey->signal_clicked().connect([this, id] { deleteKey(id); });
    view->keyNote = group.addNote(tr("The key is stored in your keyring. It is never written to settings, logs or "
                                     "addresses, and is not shown again."))
                        .get_parent();

    // The status line: the first problem in orange, else where requests go.
    auto& statusRow = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    view->statusSymbol = Gtk::make_managed<VeruSymbolView>("network", 13);
    view->statusSymbol->set_valign(Gtk::Align::START);
    statusRow.append(*view->statusSymbol);
    view->status = Gtk::make_managed<Gtk::Label>();
    view->status->set_name("settings-provider-status");
    view->status->set_xalign(0);
    view->status->set_wrap(true);
    view->status->set_hexpand(true);
    statusRow.append(*view->status);
    group.addRow(statusRow);

    // The actions: Test Connection with its outcome, Remove Provider.
    auto& actionBox = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
    auto& actions = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    actions.set_valign(Gtk::Align::CENTER);
    auto& test = *Gtk::make_managed<Gtk::Button>(tr("Test Connection"));
    test.set_name("settings-provider-test");
    test.signal_clicked().connect([this, id] { testConnection(id); });
    actions.append(test);
    view->testResult = Gtk::make_managed<Gtk::Label>();
    view->testResult->set_name("settings-provider-test-result");
    VeruText::setFont(*view->testResult, {.size = VeruText::calloutSize});
    VeruText::setStyle(*view->testResult, VeruText::Style::secondary);
    view->testResult->set_visible(false);
    actions.append(*view->testResult);
    auto& space = *Gtk::make_managed<Gtk::Box>();
    space.set_hexpand(true);
    actions.append(space);
    auto& remove = *Gtk::make_managed<Gtk::Button>(tr("Remove Provider"));
    remove.set_name("settings-provider-remove");
    remove.add_css_class("destructive-action");
    remove.signal_clicked().connect([this, id] { removeProvider(id); });
    actions.append(remove);
    actionBox.append(actions);
    view->removeError = &orangeLabel("settings-provider-remove-error");
    actionBox.append(*view->removeError);
    group.addRow(actionBox);

    providerColumn_->append(group);
    shownIds_.push_back(id);
    providers_.push_back(std::move(view));
}

// Brings the section in line with the given settings and the maps. It runs from the follower on
// settings changes and is called directly when only a map has changed.
void IntelligenceSettings::refresh(const AppSettings& settings) {
    refreshing_ = true;
    std::vector<std::string> ids;
    for (const auto& provider : settings.aiProviders) ids.push_back(provider.id);
    // Rebuilds only when ids were added, removed or reordered: {a, b} becoming {a, b, c} rebuilds
    // the groups, while a new name for b does not. This keeps focus and cursor while the user
    // types, as each keystroke writes the settings.
    if (ids != shownIds_) buildProviders(settings.aiProviders);
    // Position i means the same provider in both lists, because the step above has just made the
    // ids agree.
    for (size_t i = 0; i < providers_.size(); ++i) refreshProvider(*providers_[i], settings.aiProviders[i]);

    // "Active provider": the choices follow the names; an unknown id selects none.
    const auto choices = ps::activeProviderChoices(settings.aiProviders);
    std::vector<Glib::ustring> labels;
    std::vector<std::optional<std::string>> values;
    for (const auto& choice : choices) {
        labels.push_back(choice.label);
        values.push_back(choice.id);
    }
    // Compares the count first and then label by label, stopping at the first difference.
    bool sameLabels = activeChoices_->get_n_items() == labels.size();
    for (guint i = 0; sameLabels && i < labels.size(); ++i) sameLabels = activeChoices_->get_string(i) == labels[i];
    // Done only on a difference, because replacing the items can move the drop-down's selection.
    // The wanted position is worked out below and set again.
    if (!sameLabels) activeChoices_->splice(0, activeChoices_->get_n_items(), labels);
    // Has to match the labels position for position, since the selection handler uses the chosen
    // index to look up the id here.
    activeValues_ = values;
    // Stays invalid, and so selects nothing, when no value equals the stored id. With values a, b,
    // c and the stored id b, wanted becomes 1. Both sides are compared as optionals, so a choice
    // without an id would match an unset setting.
    guint wanted = GTK_INVALID_LIST_POSITION;
    for (size_t i = 0; i < values.size(); ++i)
        if (values[i] == settings.aiActiveProviderID) wanted = static_cast<guint>(i);
    if (activeProvider_->get_selected() != wanted) activeProvider_->set_selected(wanted);

    // Recounted on each refresh from the store's cached answers, which is why eraseHistory ends in
    // a refresh.
    storedAnswers_->set_text(std::to_string(environment().aiHistory().store().cached().size()));
    refreshing_ = false;
}

// Fills one provider's widgets from its record and from the maps under its id. Each setter that
// could disturb the user or fire a handler is preceded by a comparison, so a refresh with
// unchanged values leaves those widgets alone.
void IntelligenceSettings::refreshProvider(ProviderView& view, const AIProviderConfig& provider) {
    const auto& id = provider.id;
    // The group's title contains data of the provider, so it has to follow edits. If the first
    // child is not a section header, the step is skipped.
    if (auto* header = dynamic_cast<VeruSectionHeader*>(view.group->get_first_child()))
        header->setText(ps::header(provider));
    showText(*view.name, provider.name);
    showText(*view.baseURL, provider.baseURL);
    showText(*view.model, provider.model);
    const guint kind = provider.kind == AIProviderKind::openAICompatible ? 0 : 1;
    if (view.kind->get_selected() != kind) view.kind->set_selected(kind);
    if (view.requiresKey->get_active() != provider.requiresKey) view.requiresKey->set_active(provider.requiresKey);

    view.keyRow->set_visible(provider.requiresKey);
    view.keyNote->set_visible(provider.requiresKey);
    // operator[] adds false for an unknown id, so a key counts as absent until the keyring has
    // been read.
    const bool present = keyPresent_[id];
    // Says whether a key is stored without showing it. The text serves both as the placeholder and
    // as the accessible label, so that screen reader users learn it too.
    const std::string keyTitle = present ? tr("Key stored in keyring — type to replace") : tr("API key");
    view.key->set_property("placeholder-text", Glib::ustring(keyTitle));
    setAccessibleLabel(*view.key, keyTitle);
    const auto* draft = lookup(keyDrafts_, id);
    // Puts a draft back after a rebuild has made a new, empty field, and empties the field after
    // saveKey has cleared the draft. With no draft at all the field is expected to be empty.
    if (std::string(view.key->get_text()) != (draft ? *draft : std::string())) view.key->set_text(draft ? *draft : "");
    view.saveKey->set_sensitive(draft && !draft->empty());
    view.deleteKey->set_visible(present);
    showMessage(*view.keyError, lookup(keyErrors_, id));

    const auto status = ps::status(provider);
    view.statusSymbol->setSymbol(status.symbol);
    if (status.warning) {
        view.statusSymbol->setColor(Veru::orange);
        VeruText::setFixedColor(*view.status, 1, 0.584, 0);
    } else {
        view.statusSymbol->setColor(Veru::secondary);
        // Drops attributes left from an earlier state, such as the fixed orange of a warning,
        // before the secondary style is applied; otherwise they could outlast the problem.
        gtk_label_set_attributes(view.status->gobj(), nullptr);
        VeruText::setStyle(*view.status, VeruText::Style::secondary);
    }
    if (std::string(view.status->get_text()) != status.text) view.status->set_text(status.text);
    showMessage(*view.testResult, lookup(testResults_, id));
    showMessage(*view.removeError, lookup(removeErrors_, id));
}

// Applies a change to the provider with this id inside a single settings write. If it has been
// removed meanwhile, nothing matches and the list stays as it is. Callers capture locals by
// reference in the change, which relies on its being run before this call returns.
void IntelligenceSettings::writeProvider(const std::string& id,
                                         const std::function<void(AIProviderConfig&)>& change) {
    binding().write([&](AppSettings& settings) {
        for (auto& provider : settings.aiProviders)
            if (provider.id == id) change(provider);
    });
}

// Starts a new reading of which providers have a stored key, and redraws twice: at once with what
// is known, and again when the answer arrives. Call it after anything that may have changed the
// keyring.
void IntelligenceSettings::raiseKeyRevision() {
    ++keyRevision_;
    std::vector<std::string> ids;
    for (const auto& provider : environment().settings().aiProviders) ids.push_back(provider.id);
    // The callback compares this copy with the current counter. If reading 4 is still under way
    // when reading 5 starts, the answer to 4 finds the counter at 5 and is dropped.
    const int revision = keyRevision_;
    keys_.readPresence(ids, [this, revision](std::map<std::string, bool> present) {
        // An older reading never replaces a newer one.
        if (revision != keyRevision_) return;
        keyPresent_ = std::move(present);
        refresh(environment().settings());
    });
    refresh(environment().settings());
}

// Takes the draft out of the map, hands it to the keyring and redraws at once, which empties the
// field before the answer is in. An empty draft is refused, as the disabled button already
// suggests.
void IntelligenceSettings::saveKey(const std::string& id) {
    auto draft = keyDrafts_[id];
    if (draft.empty()) return;
    // The field is cleared whatever the keyring answers.
    keyDrafts_[id].clear();
    // An error from an earlier attempt would otherwise stay beside the field while the new one
    // runs.
    keyErrors_.erase(id);
    keys_.write(id, std::move(draft), [this, id](bool stored) {
        if (!stored) keyErrors_[id] = keyNotSavedMessage();
        raiseKeyRevision();
    });
    refresh(environment().settings());
}

// Writing no value asks for the key's removal. The answer is not inspected; the new reading
// decides whether the key still counts as stored and whether its delete button stays visible.
void IntelligenceSettings::deleteKey(const std::string& id) {
    keyErrors_.erase(id);
    keys_.write(id, std::nullopt, [this](bool) { raiseKeyRevision(); });
}

void IntelligenceSettings::testConnection(const std::string& id) {
    // A copy, so the iterator found below does not depend on the environment's own record staying
    // unchanged during the refresh.
    const auto settings = environment().settings();
    auto it = std::ranges::find_if(settings.aiProviders, [&](const auto& p) { return p.id == id; });
    if (it == settings.aiProviders.end()) return;
    // Replaces an earlier result and is drawn before the probe starts, so an old answer is not
    // taken for the new one.
    testResults_[id] = tr("Testing…");
    refresh(settings);
    // The probe reads the stored key itself: an unsaved draft is never sent.
    std::weak_ptr<bool> alive = aliveToken();
    // The answer may come after the section has been closed. The token is checked before this is
    // used, because the callback itself holds only a bare pointer.
    environment().assistantSession().probeAIEndpoint(*it, environment().secrets(), [this, alive, id](bool answered) {
        if (alive.expired()) return;
        testResults_[id] = answered ? tr("The endpoint answered.") : tr("No answer from the endpoint.");
        refresh(environment().settings());
    });
}

// Removal has two stages: the keyring is asked first, and the settings change only in its
// callback. Until then the provider stays in the list. The earlier error is erased so that a new
// attempt starts without it.
void IntelligenceSettings::removeProvider(const std::string& id) {
    removeErrors_.erase(id);
    // The key goes first, whether or not the provider needs one; when the
    // keyring keeps it, so does the list, so that it is not stranded there.
    keys_.write(id, std::nullopt, [this, id](bool deleted) {
        if (!deleted) {
            removeErrors_[id] = keyNotRemovedMessage();
            refresh(environment().settings());
            return;
        }
        // Writing the shorter list is enough here: the follower gets the new settings, and refresh
        // rebuilds the groups because the ids differ.
        binding().write([&](AppSettings& settings) { ps::removeProvider(settings, id); });
    });
}

// Saves an empty history over the stored one. raiseKeyRevision is used for the refresh it
// includes, which updates the number of stored answers; reading the keys again is a side effect.
void IntelligenceSettings::eraseHistory() {
    environment().aiHistory().store().save({});
    raiseKeyRevision();
}

}  // namespace quarn
