#pragma once

#include "app/JSONFileStore.hpp"
#include "tabs/PermissionDecision.hpp"
#include "tabs/SitePermission.hpp"
#include "tabs/SiteSettings.hpp"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quarn {

// A profile's per-site decisions and page zoom, kept in site-settings.json
// (or in memory for a private window). Sites are keyed by host lower-cased
// with one leading "www." removed; no host means no key: setters then do
// nothing and readers answer nothing. Used on the main thread.
class SitePermissionStore {
public:
    using SiteMap = std::map<std::string, SiteSettings>;

    explicit SitePermissionStore(std::optional<std::filesystem::path> url);

    SitePermissionStore(const SitePermissionStore&) = delete;
    SitePermissionStore& operator=(const SitePermissionStore&) = delete;

    // The key of a host, or nothing for a missing or empty one.
    static std::optional<std::string> hostKey(std::optional<std::string_view> host);

    std::optional<PermissionDecision> decision(SitePermission permission, std::optional<std::string_view> host) const;
    // Nothing removes the decision; a site left without decisions and zoom is removed.
    void setDecision(std::optional<PermissionDecision> decision, SitePermission permission,
                     std::optional<std::string_view> host);

    std::optional<double> zoom(std::optional<std::string_view> host) const;
    // Nothing, or a zoom within 0.001 of 1, removes the zoom.
    void setZoom(std::optional<double> zoom, std::optional<std::string_view> host);

    // Forgets everything about the site (and saves, even when it had nothing).
    void removeSite(std::optional<std::string_view> host);

    JSONFileStore<SiteMap>& store() { return store_; }
    const JSONFileStore<SiteMap>& store() const { return store_; }

private:
    JSONFileStore<SiteMap> store_;
};

}  // namespace quarn
