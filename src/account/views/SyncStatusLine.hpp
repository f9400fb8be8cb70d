#pragma once

#include "base/Dates.hpp"
#include "windows/PortalHost.hpp"

#include <gtkmm/box.h>

namespace quarn {

// One line on the state of synchronisation: a ring while a run goes on, the
// last synchronisation with a green dot, else the coordinator's own words.
class SyncStatusLine : public Gtk::Box {
public:
    SyncStatusLine(const PortalHost& host, Date now);
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

}  // namespace quarn
