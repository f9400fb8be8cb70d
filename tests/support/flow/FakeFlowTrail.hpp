#pragma once

#include "flow/FlowTrail.hpp"

#include <set>
#include <string>
#include <vector>

namespace quarn::test {

// A Flow trail that records what tabs asked of it; a recorded visit gives the
// tab a cursor, and tests may give tabs cursors of their own.
class FakeFlowTrail : public FlowTrail {
public:
    struct Visit {
        std::string address;
        std::string title;
        Uuid tab;
        FlowTransition transition;
        bool operator==(const Visit&) const = default;
    };
    std::vector<Visit> visits;
    std::vector<std::pair<std::string, Uuid>> titles;
    std::set<Uuid> cursors;
    std::vector<std::string> forgottenSites;

    bool hasCursor(const Uuid& tab) const override { return cursors.contains(tab); }
    void updateTitle(const std::string& title, const Uuid& tab) override { titles.emplace_back(title, tab); }
    void recordVisit(const std::string& address, const std::string& title, const Uuid& tab,
                     const FlowTransition& transition, Date) override {
        visits.push_back({address, title, tab, transition});
        cursors.insert(tab);
    }
    void forgetSite(const std::string& site) override { forgottenSites.push_back(site); }
};

}  // namespace quarn::test
