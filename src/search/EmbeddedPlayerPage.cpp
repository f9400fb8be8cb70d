/*
 * Decides whether an embed address may be played and builds the page that shows its player in an
 * iframe. embeddedPlayerHTML checks neither scheme nor host, so playableAddress has to accept the
 * address first.
 */
#include "search/EmbeddedPlayerPage.hpp"

#include "account/BackendConfiguration.hpp"

#include <algorithm>

namespace quarn {

namespace EmbeddedPlayerPage {

std::optional<Url> playableAddress(std::string_view embedText) {
    // Url lower-cases schemes, so the letter case is checked on the text itself.
    if (!embedText.starts_with("https:")) return std::nullopt;
    auto address = Url::parse(embedText);
    if (!address || address->scheme() != "https") return std::nullopt;
    // The host must match as a whole: "player.vimeo.com" passes, "vimeo.com" does not.
    if (std::find(kEmbedHosts.begin(), kEmbedHosts.end(), address->host()) == kEmbedHosts.end()) return std::nullopt;
    return address;
}

std::string baseAddress() { return std::string("https://") + BackendConfiguration::kDefaultHost + "/"; }

}  // namespace EmbeddedPlayerPage

namespace {

// The address as an attribute value between double quotation marks.
std::string attributeSafe(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // Read as unsigned, bytes of 0x80 and above are copied unchanged. As signed values they would
    // be negative and fall under the 0x20 test.
    for (unsigned char c : text) {
        if (c <= 0x20 || c == 0x7f || c == '"' || c == '<' || c == '>') {
            out += '%';
            // The high four bits come first: a quotation mark is 0x22 and becomes "%22".
            out += kHex[c >> 4];
            out += kHex[c & 0xf];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace

std::string embeddedPlayerHTML(const Url& embedURL) {
    std::string html =
        "<!doctype html><html><head>"
        "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"
        "<style>html,body{margin:0;height:100%;background:#000}iframe{border:0;width:100%;height:100%}</style>"
        "</head>\n<body>";
    // Only the address is escaped; the quotation marks and the ampersand written here are part of
    // the markup itself.
    html += "<iframe src=\"" + attributeSafe(embedURL.absoluteString()) + "?autoplay=1&playsinline=1\"";
    html += " allow=\"autoplay; encrypted-media; picture-in-picture; fullscreen\" allowfullscreen";
    html += " referrerpolicy=\"strict-origin-when-cross-origin\"></iframe></body></html>";
    return html;
}

}  // namespace quarn
