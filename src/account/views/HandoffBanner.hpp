#pragma once

#include "base/Dates.hpp"
#include "windows/PortalHost.hpp"

#include <gtkmm/box.h>

namespace quarn {

// A hand-off sent to this device: who sent it and when, its first three tabs,
// and "Open Here" and "Dismiss".
class HandoffBanner : public Gtk::Box {
public:
    static constexpr size_t kShownTabs = 3;
    static constexpr int kMaxWidth = 640;

    HandoffBanner(HandoffItem item, const PortalHost& host, Date now);

    const HandoffItem& item() const { return item_; }

private:
    HandoffItem item_;
};

}  // namespace quarn
