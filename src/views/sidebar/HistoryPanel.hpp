#pragma once

#include "base/LocaleFormat.hpp"
#include "base/Property.hpp"
#include "views/sidebar/LibraryRow.hpp"
#include "windows/presenters/HistoryPanelContent.hpp"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/stack.h>

#include <memory>
#include <string>
#include <unordered_map>

namespace quarn {

class BrowserWindowState;
class KeyedList;
class Scheduler;
class SearchField;

// The sidebar's history: a search field, the newest visits under day headings
// and a footer with the count of all visits and "Clear History…". A private
// window shows only a notice. Read again at every change of the query and of
// the window's history revision, and once the store has loaded its history
// when a search came too early for it.
class HistoryPanel : public Gtk::Box {
public:
    HistoryPanel(BrowserWindowState& state, Scheduler& scheduler);
    ~HistoryPanel() override;

    void reload();

    quarn::Property<std::string>& query() { return query_; }
    const HistoryPanelContent& content() const { return model_.content(); }
    // "list", "loading", "empty" or "private".
    std::string shownState() const;
    KeyedList* list() const { return list_; }
    // The row of a visit while it is bound.
    LibraryRow* visitRow(int64_t id) const;
    Gtk::Label* footer() const { return footer_; }
    Gtk::Button* clearButton() const { return clear_; }
    Gtk::Widget* emptyState() const { return empty_; }

private:
    // Shows what the model read last.
    void apply();
    Gtk::Widget* makeRow(const std::string& key);
    std::vector<RowMenuItem> menuOf(const HistoryEntry& visit);

    BrowserWindowState& state_;
    quarn::Property<std::string> query_;
    HistoryPanelModel model_;
    std::unordered_map<std::string, size_t> rowIndex_;

    SearchField* search_ = nullptr;
    Gtk::Stack* stack_ = nullptr;
    KeyedList* list_ = nullptr;
    Gtk::Widget* empty_ = nullptr;
    Gtk::Box* emptyHolder_ = nullptr;
    Gtk::Label* footer_ = nullptr;
    Gtk::Button* clear_ = nullptr;
};

}  // namespace quarn
