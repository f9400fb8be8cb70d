#pragma once

#include "base/Json.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

// What the metadata page script reads of a page: title, language, character
// set, head fields, social tags, headings, image counts, links, resource
// timings and navigation timing. Shown and exported by the page panels.
struct PageMetadata {
    struct Heading {
        std::string level;  // "H1" or "H2"
        std::string text;   // at most 160 UTF-16 units

        // The level followed directly by the text.
        std::string id() const { return level + text; }

        static Heading fromJson(const Json& j);
        Json toJson() const;
        friend bool operator==(const Heading&, const Heading&) = default;
    };

    struct Link {
        std::string text;  // at most 120 UTF-16 units
        std::string href;  // resolved, absolute
        std::string rel;
        bool external = false;  // another host name than the page's

        static Link fromJson(const Json& j);
        Json toJson() const;
        friend bool operator==(const Link&, const Link&) = default;
    };

    // One resource-timing entry; times in whole milliseconds.
    struct Resource {
        std::string name;  // the resource's address
        std::string type;  // the initiator type
        int64_t duration = 0;
        int64_t start = 0;  // from the page's time origin
        int64_t size = 0;   // bytes transferred; 0 when unknown or cached
        std::string protocol;

        static Resource fromJson(const Json& j);
        Json toJson() const;
        friend bool operator==(const Resource&, const Resource&) = default;
    };

    // Navigation timing in whole milliseconds from the time origin.
    struct Timing {
        int64_t domContentLoaded = 0;
        int64_t load = 0;
        int64_t ttfb = 0;
        int64_t transfer = 0;  // bytes of the document; 0 when unknown

        static Timing fromJson(const Json& j);
        Json toJson() const;
        friend bool operator==(const Timing&, const Timing&) = default;
    };

    static constexpr size_t maxHeadings = 60;
    static constexpr size_t maxLinks = 500;
    static constexpr size_t maxResources = 500;

    std::string title;
    std::string lang;
    std::string charset;
    std::string description;
    std::string canonical;  // the href as written
    std::string robots;
    std::string viewport;
    std::string generator;
    std::map<std::string, std::string> social;
    std::vector<Heading> headings;
    int64_t images = 0;
    int64_t imagesWithoutAlt = 0;
    std::vector<Link> links;
    std::vector<Resource> resources;
    std::optional<Timing> timing;

    // Every key required but "timing", which may be missing or null. Throws JsonError.
    static PageMetadata fromJson(const Json& j);
    Json toJson() const;
    // The metadata script's result, UTF-8 JSON text; nothing when it does not decode.
    static std::optional<PageMetadata> decode(std::string_view text);

    friend bool operator==(const PageMetadata&, const PageMetadata&) = default;
};

}  // namespace quarn
