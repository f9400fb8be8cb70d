#pragma once

#include "base/Dates.hpp"
#include "base/Uuid.hpp"
#include "flow/FlowTransition.hpp"

#include <string>

namespace quarn {

// A profile's Flow record of which page led to which, as tabs use it. Each
// call reads the stored trail under its lock and saves it back (nothing is
// written for a private profile). Main thread only.
class FlowTrail {
public:
    virtual ~FlowTrail() = default;

    // Whether the tab has a current node (a cursor) in the trail.
    virtual bool hasCursor(const Uuid& tab) const = 0;
    // Sets the title of the tab's current node; nothing for an empty title or
    // a tab without a node.
    virtual void updateTitle(const std::string& title, const Uuid& tab) = 0;
    // Records a visit of `address` (absolute text) by the tab and moves the
    // tab's cursor to its node.
    virtual void recordVisit(const std::string& address, const std::string& title, const Uuid& tab,
                             const FlowTransition& transition, Date time) = 0;
    // Removes the pages of the site (a registrable domain) and of its
    // subdomains, as clearing a site's data does.
    virtual void forgetSite(const std::string& site) = 0;
};

}  // namespace quarn
