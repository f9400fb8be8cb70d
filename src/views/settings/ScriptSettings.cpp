/*
 * Edits the user scripts: a main switch, and one expandable row per script with its name, sites,
 * run time, frame scope and source. The environment holds the list; a control writes by copying
 * it, changing the entry found by id and handing the whole list back. The environment's change
 * signal then leads to refresh, which matches the rows to the new list and updates their controls.
 * During that update refreshing_ stops the controls' signals from storing anything. Text fields
 * that have the focus are skipped, so typing is not disturbed. At most one editor is open, the one
 * named by selection_.
 */
#include "views/settings/ScriptSettings.hpp"

#include "app/AppEnvironment.hpp"
#include "base/I18n.hpp"
#include "design/Veru.hpp"
#include "design/components/VeruAppearance.hpp"
#include "design/components/VeruSymbolView.hpp"
#include "design/components/VeruText.hpp"
#include "views/window/ViewStyle.hpp"
#include "windows/UserScriptSites.hpp"

#include <gtkmm/eventcontrollerfocus.h>
#include <gtkmm/frame.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/stringlist.h>

#include <algorithm>

namespace quarn {

namespace {

// A minimum only: the text view sits in its frame without a scrolled window, so it grows with the
// source.
constexpr int kSourceMinimumHeight = 140;

// The source editor: monospaced, framed by a faint line that the scheme of the
// surroundings picks (the frame follows the system scheme as its own scope).
constexpr const char* kStyle = R"(
textview.quarn-script-source { font-family: monospace; font-size: 12px; }
frame.quarn-script-source-frame { border-radius: 4px; border-width: 1px; border-style: solid; }
frame.quarn-script-source-frame.veru-light { border-color: rgba(0, 0, 0, 0.10); }
frame.quarn-script-source-frame.veru-dark { border-color: rgba(255, 255, 255, 0.09); }
list.quarn-script-rows { background: none; }
list.quarn-script-rows > row { padding: 6px 0; }
)";

// Also true when the focus is on a child, as with an Entry, whose inner text widget takes the
// keyboard focus.
bool hasFocus(const Gtk::Widget& widget) {
    return (widget.get_state_flags() & Gtk::StateFlags::FOCUS_WITHIN) == Gtk::StateFlags::FOCUS_WITHIN;
}

// Unchanged text is not set again, which spares layout work, since a refresh can follow each
// keystroke.
void setText(Gtk::Label& label, const std::string& text) {
    if (std::string(label.get_text()) != text) label.set_text(text);
}

// The C call takes pairs of property and value, ended by -1.
void setAccessibleLabel(Gtk::Widget& widget, const std::string& label) {
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
}

// A line of the editor: the title at the leading edge, the control after it.
Gtk::Box& editorLine(const std::string& title, Gtk::Widget& control) {
    auto& line = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    auto& label = *Gtk::make_managed<Gtk::Label>(title);
    label.set_xalign(0);
    // The shared minimum width lines the controls up below each other; a title wider than 60
    // pixels pushes its own control further right.
    label.set_size_request(60, -1);
    line.append(label);
    control.set_valign(Gtk::Align::CENTER);
    line.append(control);
    // The visible label is not linked to the control, so assistive technology gets the title from
    // here.
    setAccessibleLabel(control, title);
    return line;
}

// The orange warning triangle and text; the text is filled in later.
Gtk::Box& warningLine(Gtk::Label*& text) {
    // The label is handed back through the reference to the caller's pointer, while the box owns
    // the widget. The caller must not use the pointer after the box is gone.
    auto& box = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    auto& symbol = *Gtk::make_managed<VeruSymbolView>("exclamationmark.triangle", 13);
    symbol.setColor(Veru::orange);
    symbol.set_valign(Gtk::Align::START);
    box.append(symbol);
    text = Gtk::make_managed<Gtk::Label>();
    text->set_xalign(0);
    text->set_wrap(true);
    text->set_hexpand(true);
    VeruText::setFixedColor(*text, 1, 0.584, 0);
    box.append(*text);
    return box;
}

// The order must match the texts of the drop-down in makeRow and the index chosen in refreshRow: 0
// is documentEnd, 1 is documentStart. Changing one of the three alone would store or show the
// wrong choice.
constexpr UserScript::RunAt kRunAtChoices[] = {UserScript::RunAt::documentEnd, UserScript::RunAt::documentStart};

}  // namespace

ScriptSettings::ScriptSettings(AppEnvironment& environment) : SettingsSectionView(environment) {
    installViewStyle("ScriptSettings", kStyle);

    auto& top = addGroup("");
    binding().bindSwitch(top.addSwitch(tr("Allow user scripts"), "settings-user-scripts"),
                         [](AppSettings& s) -> bool& { return s.userScriptsEnabled; });
    top.addWarning(tr("A user script can read and change everything on the pages it runs on, including what you "
                      "type there. Only add scripts you wrote or fully understand."));
    top.addNote(tr("Scripts are off by default, run only on the sites listed for each one (there is no “all sites” "
                   "option), in an isolated JavaScript world, and never in private windows. Changes apply to pages "
                   "loaded afterwards."));

    auto& scripts = addGroup(tr("Scripts"));
    rowsList_ = Gtk::make_managed<Gtk::ListBox>();
    rowsList_->set_selection_mode(Gtk::SelectionMode::NONE);
    rowsList_->set_show_separators(true);
    rowsList_->add_css_class("quarn-script-rows");
    rowsList_->set_name("scripts-list");
    scripts.addRow(*rowsList_);
    rowsList_->set_margin(0);  // the rows bring their own margins
    auto& add = scripts.addButton(tr("New Script"), false, "scripts-new");
    add.signal_clicked().connect([this] { addScript(); });

    scriptChanges_ = environment.signalUserScriptsChanged().connect(
        [this](const std::vector<UserScript>& list) { refresh(list); });
    // Runs after the list has been added to its group, because refresh uses the list's parent
    // widget.
    refresh(environment.userScripts());
}

// The handler captures this and must not be called after destruction.
ScriptSettings::~ScriptSettings() { scriptChanges_.disconnect(); }

// Goes through all the rows, so opening one editor closes the one that was open. An empty id
// closes them all, and so does an id that has no row, such as that of a deleted script.
void ScriptSettings::setSelection(std::optional<Uuid> id) {
    selection_ = id;
    for (auto& row : rows_) {
        const bool open = selection_ == row->id;
        row->editor->set_visible(open);
        row->disclosure->set_icon_name(open ? "pan-down-symbolic" : "pan-end-symbolic");
        setAccessibleLabel(*row->disclosure, open ? tr("Close editor") : tr("Open editor"));
    }
}

void ScriptSettings::addScript() {
    const UserScript script = makeNewUserScript();
    auto list = environment().userScripts();
    list.push_back(script);
    environment().setUserScripts(std::move(list));
    // Selected after the list is stored, so that the row refresh makes for the new script can
    // open.
    setSelection(script.id);
}

// selection_ may still hold the deleted id; it then matches no row, and no other editor opens in
// its place.
void ScriptSettings::deleteScript(const Uuid& id) {
    auto list = environment().userScripts();
    std::erase_if(list, [&](const UserScript& s) { return s.id == id; });
    environment().setUserScripts(std::move(list));
}

// The shared write path of the row controls. It changes a copy of the list, so the environment
// sees the edit only as a complete new list.
void ScriptSettings::writeScript(const Uuid& id, const std::function<void(UserScript&)>& change) {
    // During a refresh the controls are being set from the stored list, and writing back would
    // start another round.
    if (refreshing_) return;
    auto list = environment().userScripts();
    auto found = std::find_if(list.begin(), list.end(), [&](const UserScript& s) { return s.id == id; });
    // The script may have been removed since the control was made; then nothing is stored.
    if (found == list.end()) return;
    change(*found);
    environment().setUserScripts(std::move(list));
}

void ScriptSettings::refresh(const std::vector<UserScript>& scripts) {
    // Rows are kept while their script stays, so a field being typed in keeps
    // its focus and cursor; only added and removed scripts change the rows.
    std::vector<Uuid> wanted;
    for (const auto& script : scripts) wanted.push_back(script.id);
    // The predicate also takes the widget out of the list box, because the pointer to it is lost
    // once the entry is erased.
    std::erase_if(rows_, [&](const std::unique_ptr<Row>& row) {
        if (std::find(wanted.begin(), wanted.end(), row->id) != wanted.end()) return false;
        rowsList_->remove(*row->row);
        return true;
    });
    std::vector<Uuid> shown;
    for (const auto& row : rows_) shown.push_back(row->id);
    // The wanted ids that already have a row, in the wanted order. With rows A, B and a wanted
    // list A, B, C this gives A, B, equal to shown, so only C is made. With a wanted list B, A it
    // gives B, A, which differs, so the rows are rebuilt.
    std::vector<Uuid> kept;
    for (const auto& id : wanted)
        if (std::find(shown.begin(), shown.end(), id) != shown.end()) kept.push_back(id);
    if (kept != shown) {  // the order changed: make the rows again
        for (const auto& row : rows_) rowsList_->remove(*row->row);
        rows_.clear();
    }
    std::vector<std::unique_ptr<Row>> ordered;
    for (const auto& script : scripts) {
        // Rows already moved into ordered leave null pointers in rows_, so the pointer is tested
        // before its id is read.
        auto found = std::find_if(rows_.begin(), rows_.end(), [&](const auto& row) { return row && row->id == script.id; });
        if (found != rows_.end()) {
            ordered.push_back(std::move(*found));
        } else {
            ordered.push_back(makeRow(script));
            // Puts the widget at the end of the list box, which fits addScript, as that adds its
            // script at the end of the list.
            rowsList_->append(*ordered.back()->row);
        }
    }
    rows_ = std::move(ordered);

    // Setting text, switches and selections emits the same signals as a user's edit; writeScript
    // ignores them while this is set.
    refreshing_ = true;
    // ordered received one row per script in script order, so the same index fits both lists.
    for (size_t i = 0; i < rows_.size(); ++i) refreshRow(*rows_[i], scripts[i]);
    refreshing_ = false;
    // Without scripts the widget around the list is hidden too, so that no empty row remains in
    // the group.
    rowsList_->get_parent()->set_visible(!rows_.empty());
    // New rows come from makeRow with a visible editor and no chevron icon; this gives them their
    // proper state and keeps the open row open.
    setSelection(selection_);
}

// Each control is compared with the stored value before it is set, so an edit coming back from the
// environment changes only what differs.
void ScriptSettings::refreshRow(Row& row, const UserScript& script) {
    setText(*row.title, script.name.empty() ? tr("Untitled script") : script.name);
    setText(*row.sites, script.hosts.empty() ? tr("No site: this script never runs")
                                             : userScriptSitesText(script.hosts));
    // Uses the title shown, not script.name, so that a nameless script is announced as "Untitled
    // script". The title must be set first.
    setAccessibleLabel(*row.enabled, row.title->get_text());
    if (row.enabled->get_active() != script.enabled) row.enabled->set_active(script.enabled);

    // The field being typed in keeps the user's text.
    if (!hasFocus(*row.nameField) && std::string(row.nameField->get_text()) != script.name)
        row.nameField->set_text(script.name);
    // Text that already stands for the stored entries stays as written (it may
    // be this field's own change being stored); leaving the field tidies it.
    if (!hasFocus(*row.sitesField) &&
        userScriptHostsFromText(std::string(row.sitesField->get_text())) != script.hosts)
        row.sitesField->set_text(userScriptSitesText(script.hosts));
    // The check runs on the stored entries: invalid ones are kept in the script and listed in the
    // warning, where the user can see and correct them.
    const auto invalid = invalidUserScriptSites(script.hosts);
    row.invalidRow->set_visible(!invalid.empty());
    if (!invalid.empty())
        setText(*row.invalidText, trFormat("Not valid site names: %s", {userScriptSitesText(invalid)}));

    // Same order as kRunAtChoices, so the index shown maps back to the same value.
    const guint runAt = script.runAt == UserScript::RunAt::documentEnd ? 0 : 1;
    if (row.runAt->get_selected() != runAt) row.runAt->set_selected(runAt);
    if (row.mainFrameOnly->get_active() != script.mainFrameOnly) row.mainFrameOnly->set_active(script.mainFrameOnly);
    auto buffer = row.source->get_buffer();
    // Replacing the buffer's text would lose the cursor position, so a source being edited is left
    // alone.
    if (!hasFocus(*row.source) && std::string(buffer->get_text()) != script.source) buffer->set_text(script.source);
}

// Creates the widgets and handlers without the script's values. refresh must call refreshRow and
// setSelection afterwards to fill in the fields and to hide the editor of a row that is not
// selected.
std::unique_ptr<ScriptSettings::Row> ScriptSettings::makeRow(const UserScript& script) {
    auto row = std::make_unique<Row>();
    row->id = script.id;
    // The handlers capture this copy and single widget pointers instead of the Row, and look the
    // script up by id each time they write.
    const Uuid id = script.id;

    auto& content = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    content.set_margin_start(4);
    content.set_margin_end(4);

    // The disclosure line: chevron, name and sites, and the script's own switch.
    auto& header = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    row->disclosure = Gtk::make_managed<Gtk::Button>();
    row->disclosure->add_css_class("flat");
    row->disclosure->set_valign(Gtk::Align::CENTER);
    row->disclosure->set_name("script-disclosure");
    row->disclosure->signal_clicked().connect([this, id] {
        // Clicking the open row clears the selection and closes it; clicking another row moves the
        // selection there.
        setSelection(selection_ == id ? std::nullopt : std::optional<Uuid>(id));
    });
    header.append(*row->disclosure);

    auto& labels = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    labels.set_hexpand(true);
    labels.set_valign(Gtk::Align::CENTER);
    row->title = Gtk::make_managed<Gtk::Label>();
    row->title->set_xalign(0);
    row->title->set_ellipsize(Pango::EllipsizeMode::END);
    row->title->set_name("script-title");
    labels.append(*row->title);
    row->sites = Gtk::make_managed<Gtk::Label>();
    row->sites->set_xalign(0);
    row->sites->set_wrap(true);
    // Breaking inside words as well lets a long host name wrap instead of widening the row.
    row->sites->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    row->sites->set_name("script-sites-summary");
    VeruText::setFont(*row->sites, {.size = VeruText::captionSize});
    VeruText::setStyle(*row->sites, VeruText::Style::secondary);
    labels.append(*row->sites);
    // A click on the name opens or closes the editor, as on the chevron.
    auto click = Gtk::GestureClick::create();
    click->signal_released().connect([this, id](int, double, double) {
        setSelection(selection_ == id ? std::nullopt : std::optional<Uuid>(id));
    });
    // Attached to the labels and not to the whole header, so a click on the switch does not also
    // open or close the editor.
    labels.add_controller(click);
    header.append(labels);

    row->enabled = Gtk::make_managed<Gtk::Switch>();
    row->enabled->set_valign(Gtk::Align::CENTER);
    row->enabled->set_name("script-enabled");
    // Fires for user clicks and for set_active alike; the check in writeScript tells the two
    // apart.
    row->enabled->property_active().signal_changed().connect([this, id, control = row->enabled] {
        writeScript(id, [&](UserScript& s) { s.enabled = control->get_active(); });
    });
    header.append(*row->enabled);
    content.append(header);

    // The editor, shown while the row is open.
    row->editor = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    row->editor->set_margin_start(8);
    row->editor->set_name("script-editor");

    row->nameField = Gtk::make_managed<Gtk::Entry>();
    row->nameField->set_hexpand(true);
    row->nameField->set_name("script-name");
    // Stores on each change of the text. The title in the header follows through refresh, while
    // this field is skipped because it has the focus.
    row->nameField->signal_changed().connect([this, id, field = row->nameField] {
        writeScript(id, [&](UserScript& s) { s.name = field->get_text(); });
    });
    row->editor->append(editorLine(tr("Name"), *row->nameField));

    row->sitesField = Gtk::make_managed<Gtk::Entry>();
    row->sitesField->set_hexpand(true);
    row->sitesField->set_placeholder_text("example.com, *.example.org");
    row->sitesField->set_name("script-sites");
    row->sitesField->signal_changed().connect([this, id, field = row->sitesField] {
        // Only the parsed entries are stored. The text as typed exists just in the field, which is
        // why refreshRow compares entries and not strings.
        writeScript(id, [&](UserScript& s) { s.hosts = userScriptHostsFromText(std::string(field->get_text())); });
    });
    // While typing, the field keeps the user's text; leaving it shows the stored entries.
    auto focus = Gtk::EventControllerFocus::create();
    // Focus also leaves while the section is taken down: then nothing is left to tidy.
    focus->signal_leave().connect([this, id, field = row->sitesField, alive = aliveToken()] {
        // Must come before environment() is used, since this may already be destroyed.
        if (alive.expired()) return;
        const auto& list = environment().userScripts();
        auto found = std::find_if(list.begin(), list.end(), [&](const UserScript& s) { return s.id == id; });
        if (found == list.end()) return;
        const std::string sites = userScriptSitesText(found->hosts);
        if (std::string(field->get_text()) == sites) return;
        // The new text stands for entries that are already stored, so the change signal it causes
        // must not store them again.
        refreshing_ = true;
        field->set_text(sites);
        refreshing_ = false;
    });
    row->sitesField->add_controller(focus);
    row->editor->append(editorLine(tr("Sites"), *row->sitesField));

    row->invalidRow = &warningLine(row->invalidText);
    row->invalidRow->set_name("script-invalid-sites");
    row->invalidRow->set_visible(false);
    row->editor->append(*row->invalidRow);

    row->runAt = Gtk::make_managed<Gtk::DropDown>(
        Gtk::StringList::create({tr("When the page has loaded"), tr("Before the page starts loading")}));
    row->runAt->set_name("script-run-at");
    row->runAt->set_halign(Gtk::Align::START);
    row->runAt->property_selected().signal_changed().connect([this, id, control = row->runAt] {
        const guint index = control->get_selected();
        // Also rejects "no selection", whose value is the largest guint, before it can index the
        // array.
        if (index >= std::size(kRunAtChoices)) return;
        writeScript(id, [&](UserScript& s) { s.runAt = kRunAtChoices[index]; });
    });
    row->editor->append(editorLine(tr("Run"), *row->runAt));

    auto& frameLine = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    auto& frameLabel = *Gtk::make_managed<Gtk::Label>(tr("Main page only (not embedded frames)"));
    frameLabel.set_xalign(0);
    frameLabel.set_hexpand(true);
    frameLine.append(frameLabel);
    row->mainFrameOnly = Gtk::make_managed<Gtk::Switch>();
    row->mainFrameOnly->set_valign(Gtk::Align::CENTER);
    row->mainFrameOnly->set_name("script-main-frame-only");
    setAccessibleLabel(*row->mainFrameOnly, tr("Main page only (not embedded frames)"));
    row->mainFrameOnly->property_active().signal_changed().connect([this, id, control = row->mainFrameOnly] {
        writeScript(id, [&](UserScript& s) { s.mainFrameOnly = control->get_active(); });
    });
    frameLine.append(*row->mainFrameOnly);
    row->editor->append(frameLine);

    row->source = Gtk::make_managed<Gtk::TextView>();
    row->source->add_css_class("quarn-script-source");
    row->source->set_monospace(true);
    row->source->set_wrap_mode(Gtk::WrapMode::WORD_CHAR);
    row->source->set_size_request(-1, kSourceMinimumHeight);
    row->source->set_left_margin(6);
    row->source->set_right_margin(6);
    row->source->set_top_margin(6);
    row->source->set_bottom_margin(6);
    row->source->set_name("script-source");
    setAccessibleLabel(*row->source, tr("JavaScript source"));
    // Setting a buffer's text first deletes and then inserts, so this can fire while the buffer is
    // empty. refreshing_ keeps that passing state out of the stored script.
    row->source->get_buffer()->signal_changed().connect([this, id, view = row->source] {
        writeScript(id, [&](UserScript& s) { s.source = view->get_buffer()->get_text(); });
    });
    auto& frame = *Gtk::make_managed<Gtk::Frame>();
    frame.add_css_class("quarn-script-source-frame");
    VeruAppearance::followSystem(frame);
    frame.set_child(*row->source);
    row->editor->append(frame);

    auto& remove = *Gtk::make_managed<Gtk::Button>(tr("Delete Script"));
    remove.add_css_class("destructive-action");
    remove.set_halign(Gtk::Align::START);
    remove.set_name("script-delete");
    remove.signal_clicked().connect([this, id] { deleteScript(id); });
    row->editor->append(remove);

    content.append(*row->editor);

    // The row is made here and not left to the list box, because refresh needs its pointer for
    // removal. It is not activatable, so opening is left to the chevron and the labels.
    row->row = Gtk::make_managed<Gtk::ListBoxRow>();
    row->row->set_activatable(false);
    row->row->set_child(content);
    return row;
}

}  // namespace quarn
