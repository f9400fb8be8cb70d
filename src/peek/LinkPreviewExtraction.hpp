#pragma once

#include "base/Url.hpp"
#include "peek/LinkPreview.hpp"

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

// Turning the start of a fetched HTML page into a LinkPreview. Stateless; any thread.
namespace quarn {

// The body bytes as text: ISO Latin 1 when the (lower-cased) Content-Type names
// iso-8859-1 or latin1, Windows-1252 when it names windows-1252, else UTF-8. Bytes
// that are not valid in that encoding are read as UTF-8 with U+FFFD for every
// ill-formed sequence.
std::string previewText(std::string_view bytes, std::string_view contentType);

// The record of content `page` for the page text, the address asked for and the
// address that answered (relative image addresses resolve against the latter).
LinkPreview extractPagePreview(std::string_view html, const Url& url, const Url& finalURL);

// The text with the common named references and numeric references replaced.
std::string decodeHTMLEntities(std::string_view text);

// Decoded, white space folded to single spaces, trimmed, and cut to `limit`
// characters (grapheme clusters) followed by "…".
std::string cleanPreviewText(std::string_view text, size_t limit);

// Up to three paragraphs of the page's body, each of at least 60 characters, joined by
// blank lines and cut to `limit` characters.
std::string paragraphExcerpt(std::string_view html, size_t limit);

// The attributes of one tag's text, names lower-cased; the first of a name wins.
std::map<std::string, std::string> htmlAttributes(std::string_view tag);

// `reference` read as an address relative to `base`; none when it does not parse.
std::optional<Url> resolveAddress(std::string_view reference, const Url& base);

}  // namespace quarn
