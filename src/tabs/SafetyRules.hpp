#pragma once

#include "base/Url.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace quarn {

// What the navigation policy does with an address by its scheme.
struct NavigationOutcome {
    enum class Kind { allow, external, block };
    Kind kind = Kind::allow;
    std::string reason;  // for `block`; written to the diagnostics log, not localized

    static NavigationOutcome allowed() { return {Kind::allow, {}}; }
    static NavigationOutcome externalApplication() { return {Kind::external, {}}; }
    static NavigationOutcome blocked(std::string reason) { return {Kind::block, std::move(reason)}; }
    bool operator==(const NavigationOutcome&) const = default;
};

// Decides a navigation by the address's scheme. `address` is nothing when the
// engine's address text does not parse. `mainFrame`: the target is the main
// frame; `userInitiated`: the user asked for this address; `sourceIsFile`: the
// frame that started the navigation shows a file address.
NavigationOutcome navigationBlockReason(const std::optional<Url>& address, bool mainFrame, bool userInitiated,
                                        bool sourceIsFile);

// The site a host belongs to, for grouping and clearing by site: its
// registrable domain by the public suffix list, private entries included, as
// the web engine names its website data ("shop.example.co.uk" ->
// "example.co.uk", "alice.github.io" -> "alice.github.io"). Lower-cased,
// without a final dot; the host itself for an IP address, "localhost" or a
// public suffix.
std::string registrableDomain(std::string_view host);

// True when the host names this computer: "localhost", names ending in
// ".localhost", "::1" (bracketed or not) and numeric IPv4 hosts in 127.0.0.0/8.
bool isLocalHost(std::string_view host);

// A safe file name, at most 200 UTF-8 bytes, never empty, for downloads and exports.
std::string sanitizedFileName(std::string_view proposed);

}  // namespace quarn
