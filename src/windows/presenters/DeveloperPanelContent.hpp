#pragma once

#include "base/Dates.hpp"
#include "base/Url.hpp"
#include "tabs/PageMetadata.hpp"
#include "windows/RightPanel.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

// What the right-hand panel's header and the developer panel show, decided
// without GTK: the metadata rows, the link filter, the resource list, the
// resource-timing export, the displayed source and the suggested file names.
struct DeveloperPanelContent {
    // Characters (grapheme clusters) of the page source shown at most.
    static constexpr size_t sourceDisplayLimit = 400'000;
    // The page script that reads the current DOM, also for saving.
    static constexpr const char* sourceScript =
        "document.documentElement ? document.documentElement.outerHTML : ''";
    static constexpr const char* exportFormat = "Quarn Browser Resource Timing export (not HAR)";

    // The right-hand panel's header title; empty for none.
    static std::string panelTitle(RightPanel panel);

    // The text shown for a page source: whole up to the limit, else its first
    // characters and a comment saying where it was cut.
    static std::string displayedSource(std::string_view source);

    struct MetadataRow {
        enum class Kind { info, sectionLabel, heading };
        Kind kind = Kind::info;
        std::string label;  // the caption; the whole text of a heading
        std::string value;
        bool indented = false;  // headings at level H2
        bool operator==(const MetadataRow&) const = default;
    };
    // The Metadata section's items, top to bottom.
    static std::vector<MetadataRow> metadataRows(const PageMetadata& metadata);
    // `lang` and `charset` without the empty ones, joined by " · ".
    static std::string languageAndCharset(const PageMetadata& metadata);

    // "Filter n links", counting before filtering.
    static std::string filterPrompt(const std::optional<PageMetadata>& metadata);
    // The links whose href or text contains the filter, case folded; all for an empty filter.
    static std::vector<PageMetadata::Link> filteredLinks(const std::vector<PageMetadata::Link>& links,
                                                         std::string_view filter);
    // The link's text, or "(no text)".
    static std::string linkTitle(const PageMetadata::Link& link);
    // A case-sensitive test: "NoFollow" is not marked.
    static bool isNoFollow(std::string_view rel);

    // The entries by start time, equal starts in page order.
    static std::vector<PageMetadata::Resource> sortedResources(std::vector<PageMetadata::Resource> resources);
    // The last path segment of the entry's address, else the whole name.
    static std::string resourceDisplayName(std::string_view name);
    // The host of the entry's address; empty when it has none.
    static std::string resourceHost(std::string_view name);
    static std::string resourceDuration(int64_t duration);
    // The file-style byte count; "—" for no size.
    static std::string resourceSize(int64_t size);
    static std::string resourcesNote(size_t count);

    // The export file: pretty JSON with sorted keys, entries in page order.
    static std::string exportDocument(const std::vector<PageMetadata::Resource>& resources,
                                      const std::optional<Url>& page, Date now);
    // The page's host ("page" without one) made a safe file name, then `suffix`.
    static std::string suggestedFileName(const std::optional<Url>& page, std::string_view suffix);
    // "Current DOM, <size of the UTF-8 bytes>".
    static std::string sourceFooter(std::string_view source);
};

}  // namespace quarn
