/*
 * Decides which backend address and relying party the program uses. loadBackendConfiguration()
 * takes the address from the user defaults if it passes the scheme and host checks, and otherwise
 * falls back to the built-in configuration as a whole.
 */
#include "account/BackendConfiguration.hpp"

#include "app/UserDefaults.hpp"

#include <algorithm>
#include <stdexcept>

namespace quarn {

namespace {

// 127.0.0.0/8 as the URL parser writes IPv4 hosts: four decimal parts.
bool isLoopbackIPv4(std::string_view host) {
    int parts = 0;
    std::string_view first;
    size_t start = 0;
    while (start <= host.size()) {
        const size_t dot = std::min(host.find('.', start), host.size());
        const std::string_view part = host.substr(start, dot - start);
        if (part.empty() || !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            return false;
        }
        if (parts++ == 0) first = part;
        start = dot + 1;
    }
    return parts == 4 && first == "127";
}

bool isLoopbackHost(const std::string& host) {
    // Compared as exact text, so the IPv6 address matches only in brackets and in this short form.
    return host == "localhost" || host == "[::1]" || isLoopbackIPv4(host);
}

// The bearer token and the key proof travel in every request: plain http only
// where nothing leaves the machine.
bool isAcceptableBackend(const Url& url) {
    if (url.host().empty()) return false;
    if (url.scheme() == "https") return true;
    return url.scheme() == "http" && isLoopbackHost(url.host());
}

}  // namespace

const BackendConfiguration& BackendConfiguration::builtInDefault() {
    // Built on the first call and kept for the whole run, so the returned reference stays valid.
    static const BackendConfiguration configuration = [] {
        auto url = Url::parse(std::string("https://") + kDefaultHost);
        if (!url) throw std::logic_error("the built-in backend address does not parse");
        return BackendConfiguration{*url, kDefaultHost};
    }();
    return configuration;
}

BackendConfiguration loadBackendConfiguration(const UserDefaults& defaults) {
    const auto text = defaults.stringValue("QRNBackendURL");
    if (!text) return BackendConfiguration::builtInDefault();
    const auto url = Url::parse(*text);
    // The fallback is silent: an http address of another machine simply yields the default.
    if (!url || !isAcceptableBackend(*url)) return BackendConfiguration::builtInDefault();
    const auto relyingParty = defaults.stringValue("QRNRelyingParty");
    return BackendConfiguration{*url, relyingParty ? *relyingParty : BackendConfiguration::builtInDefault().relyingParty};
}

}  // namespace quarn
