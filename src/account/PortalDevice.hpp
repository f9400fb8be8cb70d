#pragma once

#include "base/Dates.hpp"
#include "sync/RemoteTab.hpp"

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace quarn {

// Tabs of another device, read-only and shared by every copy: devices are passed
// from the mirror to Portal, its cards and their actions without copying their tabs.
class RemoteTabList {
public:
    RemoteTabList() = default;
    RemoteTabList(std::vector<RemoteTab> tabs)
        : tabs_(tabs.empty() ? nullptr : std::make_shared<const std::vector<RemoteTab>>(std::move(tabs))) {}
    RemoteTabList(std::initializer_list<RemoteTab> tabs) : RemoteTabList(std::vector<RemoteTab>(tabs)) {}
    // Shares a list that its owners never change.
    explicit RemoteTabList(std::shared_ptr<const std::vector<RemoteTab>> tabs) : tabs_(std::move(tabs)) {}

    const std::vector<RemoteTab>& list() const { return tabs_ ? *tabs_ : none(); }
    operator const std::vector<RemoteTab>&() const { return list(); }

    size_t size() const { return list().size(); }
    bool empty() const { return list().empty(); }
    const RemoteTab& operator[](size_t i) const { return list()[i]; }
    const RemoteTab& front() const { return list().front(); }
    auto begin() const { return list().begin(); }
    auto end() const { return list().end(); }

    friend bool operator==(const RemoteTabList& a, const RemoteTabList& b) {
        return a.tabs_ == b.tabs_ || a.list() == b.list();
    }

private:
    static const std::vector<RemoteTab>& none() {
        static const std::vector<RemoteTab> empty;
        return empty;
    }

    std::shared_ptr<const std::vector<RemoteTab>> tabs_;
};

// One other device of the account as Portal and the start page show it: its
// open tabs and its recently closed ones. Built afresh on every read, never stored.
struct PortalDevice {
    std::string id;
    std::string name;
    std::string platform;             // as the device wrote it ("macos", "linux", "ipados", …)
    RemoteTabList tabs;               // empty when known only from its closed tabs
    RemoteTabList closed;
    Date updatedAt{};                 // of its open-tab record, else of its closed-tab record

    friend bool operator==(const PortalDevice&, const PortalDevice&) = default;
};

}  // namespace quarn
