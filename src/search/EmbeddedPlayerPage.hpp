#pragma once

#include "base/Url.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace quarn {

// The small page the video player sheet loads around a platform's own
// embeddable player.
namespace EmbeddedPlayerPage {

// The only hosts whose players are embedded: the no-cookie player of YouTube,
// the player of Vimeo and the site of Dailymotion.
inline constexpr std::array<std::string_view, 3> kEmbedHosts{
    "www.youtube-nocookie.com", "player.vimeo.com", "www.dailymotion.com"};

// The embed address when it may be played: written with the scheme "https"
// exactly (upper-case letters fail) and a host that is one of kEmbedHosts.
std::optional<Url> playableAddress(std::string_view embedText);

// The address the page is shown as coming from: the product's default backend
// host, whatever backend is configured.
std::string baseAddress();

}  // namespace EmbeddedPlayerPage

// The player page for `embedURL`: one iframe filling a black page. The address
// comes from the search service, so characters that could end the attribute
// (quotation marks, angle brackets, white space, controls) are percent-encoded;
// an ordinary address is written unchanged.
std::string embeddedPlayerHTML(const Url& embedURL);

}  // namespace quarn
