/*
 * Turns each kind of preview content into a fixed word and back, matching exactly.
 */
#include "peek/LinkPreview.hpp"

namespace quarn {

std::string_view LinkPreview::rawValue(Content content) {
    switch (content) {
    case Content::page: return "page";
    case Content::image: return "image";
    case Content::pdf: return "pdf";
    case Content::other: return "other";
    }
    return "other";
}

std::optional<LinkPreview::Content> LinkPreview::contentFromRawValue(std::string_view raw) {
    // A kind left out of this list would have a word that cannot be read back.
    for (Content c : {Content::page, Content::image, Content::pdf, Content::other}) {
        if (rawValue(c) == raw) return c;
    }
    return std::nullopt;
}

}  // namespace quarn
