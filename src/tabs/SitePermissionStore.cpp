/*
 * Reads and changes the settings of single sites on top of a file store. Each operation first
 * turns the host into a key and stops when there is none. Readers search a copy of the cached map;
 * setters edit such a copy and pass the whole map to save, so an edit without save is lost. The
 * setters drop an entry that ends up with neither decisions nor zoom.
 */
#include "tabs/SitePermissionStore.hpp"

#include "base/Text.hpp"

#include <cmath>

namespace quarn {

SitePermissionStore::SitePermissionStore(std::optional<std::filesystem::path> url)
    : store_(std::move(url), SiteMap{}) {}

std::optional<std::string> SitePermissionStore::hostKey(std::optional<std::string_view> host) {
    if (!host || host->empty()) return std::nullopt;
    std::string key = text::toLower(*host);
    if (key.starts_with("www.")) key.erase(0, 4);
    if (key.empty()) return std::nullopt;
    return key;
}

std::optional<PermissionDecision> SitePermissionStore::decision(SitePermission permission,
                                                                std::optional<std::string_view> host) const {
    auto key = hostKey(host);
    if (!key) return std::nullopt;
    SiteMap sites = store_.cached();
    auto site = sites.find(*key);
    if (site == sites.end()) return std::nullopt;
    auto found = site->second.permissions.find(std::string(enumText(permission)));
    // No stored decision is reported as nothing, which differs from a stored ask; the caller picks
    // the default.
    if (found == site->second.permissions.end()) return std::nullopt;
    return found->second;
}

void SitePermissionStore::setDecision(std::optional<PermissionDecision> decision, SitePermission permission,
                                      std::optional<std::string_view> host) {
    auto key = hostKey(host);
    if (!key) return;
    SiteMap sites = store_.cached();
    // Starts from the existing entry so that the zoom and the other decisions survive.
    SiteSettings site = sites.contains(*key) ? sites[*key] : SiteSettings{};
    const std::string name(enumText(permission));
    if (decision)
        site.permissions[name] = *decision;
    else
        site.permissions.erase(name);
    if (site.permissions.empty() && !site.pageZoom)
        sites.erase(*key);
    else
        sites[*key] = std::move(site);
    store_.save(std::move(sites));
}

std::optional<double> SitePermissionStore::zoom(std::optional<std::string_view> host) const {
    auto key = hostKey(host);
    if (!key) return std::nullopt;
    SiteMap sites = store_.cached();
    auto site = sites.find(*key);
    return site == sites.end() ? std::nullopt : site->second.pageZoom;
}

void SitePermissionStore::setZoom(std::optional<double> zoom, std::optional<std::string_view> host) {
    auto key = hostKey(host);
    if (!key) return;
    SiteMap sites = store_.cached();
    SiteSettings site;
    // Carries over the decisions but not the old zoom, so a default zoom is removed simply by not
    // being set below.
    if (auto existing = sites.find(*key); existing != sites.end()) site.permissions = existing->second.permissions;
    // A zoom that is not a finite number could never be written (and would
    // keep every later change off the disk); it counts as no zoom.
    const bool isDefault = !zoom || !std::isfinite(*zoom) || std::abs(*zoom - 1.0) < 0.001;
    // For example, 1.0005 counts as the default and is not stored, while 1.1 is.
    if (!isDefault) site.pageZoom = zoom;
    if (site.permissions.empty() && !site.pageZoom)
        sites.erase(*key);
    else
        sites[*key] = std::move(site);
    store_.save(std::move(sites));
}

void SitePermissionStore::removeSite(std::optional<std::string_view> host) {
    auto key = hostKey(host);
    if (!key) return;
    SiteMap sites = store_.cached();
    sites.erase(*key);
    store_.save(std::move(sites));
}

}  // namespace quarn
