#pragma once

#include "views/sidebar/LibraryRow.hpp"
#include "windows/presenters/SessionsPanelContent.hpp"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/scrolledwindow.h>

#include <memory>
#include <string>
#include <unordered_map>

namespace quarn {

class AppEnvironment;
class BrowserWindowState;
class KeyedList;
class SessionStore;

// The sidebar's sessions: Save Current Session…, the named sessions with
// Restore and Delete, and the window's recently closed tabs, each of which
// reopens with a click. Read again after a deletion, at every change of the
// window's sheet (a session saved there shows when it closes) and of its
// closed tabs. A private window shows only a notice.
class SessionsPanel : public Gtk::Box {
public:
    SessionsPanel(BrowserWindowState& state, AppEnvironment& environment);
    ~SessionsPanel() override;

    void reload();

    const SessionsPanelContent& content() const { return content_; }
    KeyedList* list() const { return list_; }
    LibraryRow* sessionRow(const std::string& fileName) const;
    LibraryRow* closedTabRow(const Uuid& id) const;
    // The Restore button of a session's row while it is bound.
    Gtk::Button* restoreButton(const std::string& fileName) const;
    // The save button and the hint while they are bound.
    Gtk::Button* saveButton() const;
    Gtk::Widget* hint() const;

private:
    Gtk::Widget* makeRow(const std::string& key);

    BrowserWindowState& state_;
    AppEnvironment& environment_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    SessionsPanelContent content_;
    std::unordered_map<std::string, size_t> rowIndex_;
    KeyedList* list_ = nullptr;
};

}  // namespace quarn
