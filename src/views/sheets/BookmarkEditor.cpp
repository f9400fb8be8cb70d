/*
 * Edits one bookmark through a model that decides what may be saved. The constructor lets the
 * model appear, builds the form and copies the model's values into it. Typing in the address
 * updates the model at once to switch Save on or off; the other fields reach it only when Save is
 * pressed. The picker's titles and folderIDs_ run in parallel, so a selected position leads to a
 * folder id.
 */
#include "views/sheets/BookmarkEditor.hpp"

#include "base/I18n.hpp"
#include "design/components/VeruText.hpp"

#include <gtkmm/grid.h>

#include <algorithm>

namespace quarn {

namespace {

constexpr int kWidth = 440;

void addCaption(Gtk::Grid& form, int row, const std::string& caption) {
    auto& label = VeruText::label(caption, {});
    label.set_halign(Gtk::Align::END);
    form.attach(label, 0, row);
}

Gtk::Entry& addRow(Gtk::Grid& form, int row, const std::string& caption) {
    addCaption(form, row, caption);
    auto* entry = Gtk::make_managed<Gtk::Entry>();
    // Return in the entry presses the window's default button.
    entry->set_activates_default(true);
    entry->set_hexpand(true);
    form.attach(*entry, 1, row);
    return *entry;
}

}  // namespace

BookmarkEditor::BookmarkEditor(BrowserWindowState& state) : SheetView(kWidth), model_(state) {
    set_name("bookmark-editor");
    // Keep this ahead of the reads of the heading, the existing bookmark and the field values.
    model_.appear();

    addHeading(model_.heading());

    auto* form = Gtk::make_managed<Gtk::Grid>();
    form->set_row_spacing(8);
    form->set_column_spacing(10);
    title_ = &addRow(*form, 0, tr("Title"));
    title_->set_name("bookmark-title");
    url_ = &addRow(*form, 1, tr("Address"));
    url_->set_name("bookmark-address");
    tags_ = &addRow(*form, 2, tr("Tags"));
    tags_->set_name("bookmark-tags");
    tags_->set_placeholder_text(tr("comma-separated, e.g. work, reading"));
    folderTitles_ = Gtk::StringList::create({});
    folder_ = Gtk::make_managed<Gtk::DropDown>(folderTitles_);
    folder_->set_name("bookmark-folder");
    addCaption(*form, 3, tr("Folder"));
    folder_->set_hexpand(true);
    form->attach(*folder_, 1, 3);
    append(*form);

    Gtk::Button* remove = nullptr;
    if (model_.existing()) {
        remove = Gtk::make_managed<Gtk::Button>(tr("Delete"));
        remove->set_name("bookmark-delete");
        remove->add_css_class("destructive-action");
        remove->signal_clicked().connect([this] { model_.remove(); });
    }
    addButtonRow(remove, tr("Save"), false);
    cancelButton().signal_clicked().connect([this] { model_.cancel(); });
    defaultButton().signal_clicked().connect([this] {
        if (!model_.canSave()) return;
        takeFields();
        model_.save();
    });

    // The texts are set before the change handler is connected, so filling the form does not
    // trigger it; the closing refreshSave() sets the button's first state.
    title_->set_text(model_.title);
    url_->set_text(model_.url);
    tags_->set_text(model_.tags);
    fillFolders();
    url_->signal_changed().connect([this] { refreshSave(); });
    // The folders are read again each time the sheet is shown.
    signal_map().connect([this] { fillFolders(); });
    refreshSave();
}

// Rebuilds the picker while keeping the choice by id, since positions can shift. With B chosen at
// 2 behind the top level and A, losing A puts B at 1, and 1 is selected. A folder that is gone
// falls back to the top level. On the first fill folderIDs_ is empty, so the model's folder is
// used.
void BookmarkEditor::fillFolders() {
    const std::string chosen = folder_->get_selected() < folderIDs_.size() ? folderIDs_[folder_->get_selected()]
                                                                           : model_.folderID;
    std::vector<Glib::ustring> titles{tr("Top level")};
    folderIDs_ = {""};
    for (auto& [title, id] : model_.folders()) {
        titles.emplace_back(title);
        folderIDs_.push_back(id);
    }
    folderTitles_->splice(0, folderTitles_->get_n_items(), titles);
    const auto at = std::ranges::find(folderIDs_, chosen);
    folder_->set_selected(at == folderIDs_.end() ? 0 : static_cast<guint>(at - folderIDs_.begin()));
}

void BookmarkEditor::takeFields() {
    model_.title = title_->get_text();
    model_.url = url_->get_text();
    model_.tags = tags_->get_text();
    // With nothing selected GTK returns its largest position, which fails the bounds check and
    // gives the top level.
    const guint selected = folder_->get_selected();
    model_.folderID = selected < folderIDs_.size() ? folderIDs_[selected] : "";
}

void BookmarkEditor::refreshSave() {
    model_.url = url_->get_text();
    defaultButton().set_sensitive(model_.canSave());
}

}  // namespace quarn
