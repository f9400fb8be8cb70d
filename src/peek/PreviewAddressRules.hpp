#pragma once

#include "base/Url.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

struct sockaddr;

// Which addresses link previews may reach. Link addresses come from arbitrary web
// pages, so nothing on this computer or the local network is fetched unless the page
// the user is on is itself local.
namespace quarn {

// Whether a host (as written, brackets allowed) names this device or a private
// network: local names, single labels, and literal addresses in any form the URL
// parser or the resolver accepts (127.1, 0x7f.0.0.1, 2130706433, [::127.0.0.1], …).
// One trailing dot is ignored. Case matters: pass lower-cased hosts.
bool isPrivateHost(std::string_view host);

// Binary address checks: IPv4 in network byte order, IPv6 as its 16 bytes.
bool isPrivateIPv4(std::array<uint8_t, 4> address);
bool isPrivateIPv6(const std::array<uint8_t, 16>& address);
// A socket address; families other than IPv4 and IPv6 count as private.
bool isPrivateSocketAddress(const sockaddr* address, size_t length);

// http or https, a non-empty host, no user name or password, and unless `allowLocal`
// a host that is not private.
bool isPreviewAllowed(const Url& url, bool allowLocal);

// Whether previews opened from this page may reach local addresses: file pages and
// http(s) pages on a non-empty private host. No page, or any other page, is false.
bool allowsLocalPreviews(const std::optional<Url>& pageAddress);

}  // namespace quarn
