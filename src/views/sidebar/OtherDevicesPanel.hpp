#pragma once

#include "views/sidebar/LibraryRow.hpp"
#include "windows/presenters/OtherDevicesPanelContent.hpp"

#include <gtkmm/box.h>
#include <gtkmm/stack.h>

#include <string>
#include <unordered_map>

namespace quarn {

class BrowserServices;
class BrowserWindowState;
class KeyedList;
class StateView;

// The sidebar's tabs of the user's other devices: a section of open tabs per
// device, then a section of recently closed tabs per device, each tab opening
// in a new selected tab. Signed out it shows a notice with "Account…"; with
// nothing to list, a message for the sync phase with "Synchronize Now". Read
// again at every change of the library revision, the session and the phase;
// it writes nothing.
class OtherDevicesPanel : public Gtk::Box {
public:
    OtherDevicesPanel(BrowserWindowState& state, BrowserServices& services);

    void reload();

    const OtherDevicesPanelContent& content() const { return content_; }
    KeyedList* list() const { return list_; }
    // The row of a device's tab while it is bound.
    LibraryRow* tabRow(const std::string& deviceID, size_t index, bool closedSection = false) const;
    // The state view shown now (signed out or empty), else null.
    StateView* stateView() const { return stateView_; }

private:
    Gtk::Widget* makeRow(const std::string& key);

    BrowserWindowState& state_;
    BrowserServices& services_;
    OtherDevicesPanelContent content_;
    std::unordered_map<std::string, size_t> rowIndex_;
    Gtk::Stack* stack_ = nullptr;
    KeyedList* list_ = nullptr;
    Gtk::Box* stateHolder_ = nullptr;
    StateView* stateView_ = nullptr;
};

}  // namespace quarn
