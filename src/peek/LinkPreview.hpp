#pragma once

#include "base/Url.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace quarn {

// What Peek shows for a link: the start of the linked page, image or document.
struct LinkPreview {
    enum class Content { page, image, pdf, other };

    Url url;       // the address asked for (the cache key)
    Url finalURL;  // the address of the response read, after redirects
    std::string title;
    std::string summary;   // the page's description; empty when none
    std::string siteName;  // empty when none
    std::optional<Url> imageURL;
    std::string excerpt;  // text from the page's paragraphs; empty when none
    Content content = Content::other;

    static std::string_view rawValue(Content content);
    static std::optional<Content> contentFromRawValue(std::string_view raw);

    friend bool operator==(const LinkPreview&, const LinkPreview&) = default;
};

}  // namespace quarn
