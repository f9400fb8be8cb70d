#pragma once

#include "views/sidebar/LibraryRow.hpp"
#include "windows/presenters/NotesPanelModel.hpp"

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/stack.h>
#include <gtkmm/textview.h>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace quarn {

class BrowserTab;
class BrowserWindowState;
class KeyedList;

// The sidebar's page notes: the note of the selected tab's page in an editor
// that saves at every change, and the other notes of the profile below it.
// A change of page loads that page's note on the main loop; until it is in,
// edits write nothing, and setting the loaded text is not taken as an edit.
class NotesPanel : public Gtk::Box {
public:
    explicit NotesPanel(BrowserWindowState& state);
    ~NotesPanel() override;

    const NotesPanelModel& model() const { return model_; }
    Gtk::TextView* editor() const { return editor_; }
    // Whether the page's note is being loaded (none finished since the page changed).
    bool isLoading() const { return pendingLoad_.connected(); }
    KeyedList* otherNotes() const { return list_; }
    LibraryRow* noteRow(const std::string& url) const;
    // "page" or "noPage".
    std::string shownState() const;

private:
    std::optional<Url> currentPage() const;
    void watchSelectedTab();
    void pageChanged();
    void finishLoad(std::optional<Url> page);
    void reloadOthers();
    Gtk::Widget* makeRow(const std::string& key);

    BrowserWindowState& state_;
    NotesPanelModel model_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::vector<PageNote> others_;
    std::unordered_map<std::string, size_t> rowIndex_;
    sigc::connection tabWatch_;
    sigc::connection pendingLoad_;
    sigc::connection bufferChanged_;

    Gtk::Stack* pageStack_ = nullptr;
    Gtk::Label* host_ = nullptr;
    Gtk::TextView* editor_ = nullptr;
    Gtk::Box* othersBox_ = nullptr;
    KeyedList* list_ = nullptr;
};

}  // namespace quarn
