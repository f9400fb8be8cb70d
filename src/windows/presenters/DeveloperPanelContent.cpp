/*
 * Prepares the text and lists of the developer side panel: page source, metadata rows, links,
 * resources and the files saved from them. Its methods keep no state; each turns the page data it
 * is given into display strings or a new list. The metadata rows draw on the small helpers for
 * counts and joined fields, and the link and resource methods each serve one part of a list entry.
 * Text from the page may be empty, malformed or very long, so many methods have a fallback.
 */
#include "windows/presenters/DeveloperPanelContent.hpp"

#include "base/I18n.hpp"
#include "base/LocaleFormat.hpp"
#include "base/Text.hpp"
#include "tabs/SafetyRules.hpp"

#include <algorithm>

namespace quarn {

namespace {

std::string count(size_t n) { return formatCount(static_cast<int64_t>(n)); }

// Skips empty parts, so no separator is left dangling: "en" and "UTF-8" give "en · UTF-8", while
// an empty language gives just "UTF-8".
std::string joinNonEmpty(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (std::string_view part : parts) {
        if (part.empty()) continue;
        if (!out.empty()) out += " · ";
        out += part;
    }
    return out;
}

}  // namespace

std::string DeveloperPanelContent::panelTitle(RightPanel panel) {
    switch (panel) {
        case RightPanel::none: return {};
        case RightPanel::intelligence: return tr("Quarn Intelligence");
        case RightPanel::pageInfo: return tr("Page Information");
        case RightPanel::developer: return tr("Developer Tools");
    }
    // Reached only by a value outside the enumerators, which gets an empty title.
    return {};
}

std::string DeveloperPanelContent::displayedSource(std::string_view source) {
    // The cut falls between graphemes, so no accented letter or joined emoji is split.
    const std::string_view shown = text::prefixGraphemes(source, sourceDisplayLimit);
    // Both sizes are in bytes. A prefix as long as the source is the whole source, so the note is
    // added only when something was cut.
    if (shown.size() == source.size()) return std::string(source);
    return std::string(shown) + "\n\n<!-- " +
           tr("Display truncated at 400,000 characters; use Save to get the whole document.") + " -->";
}

std::string DeveloperPanelContent::languageAndCharset(const PageMetadata& metadata) {
    return joinNonEmpty({metadata.lang, metadata.charset});
}

std::vector<DeveloperPanelContent::MetadataRow> DeveloperPanelContent::metadataRows(const PageMetadata& m) {
    using Kind = MetadataRow::Kind;
    // These rows appear even when their values are empty, so a missing description or canonical
    // address can be noticed. Generator, timing, social tags and headings below are added only
    // when the page has them.
    std::vector<MetadataRow> rows = {
        {Kind::info, fillFormat(tr("Title (%d characters)"), {count(text::graphemeCount(m.title))}), m.title},
        {Kind::info, fillFormat(tr("Description (%d characters)"), {count(text::graphemeCount(m.description))}),
         m.description},
        {Kind::info, tr("Canonical URL"), m.canonical},
        {Kind::info, tr("Robots"), m.robots},
        {Kind::info, tr("Language / charset"), languageAndCharset(m)},
        {Kind::info, tr("Viewport"), m.viewport},
    };
    if (!m.generator.empty()) rows.push_back({Kind::info, tr("Generator"), m.generator});
    rows.push_back({Kind::info, tr("Images"),
                    fillFormat(tr("%d images, %d without alternative text"),
                               {formatCount(m.images), formatCount(m.imagesWithoutAlt)})});
    if (m.timing)
        rows.push_back({Kind::info, tr("Timing"),
                        fillFormat(tr("First byte %d ms · DOM ready %d ms · load %d ms"),
                                   {formatCount(m.timing->ttfb), formatCount(m.timing->domContentLoaded),
                                    formatCount(m.timing->load)})});
    if (!m.social.empty()) {
        rows.push_back({Kind::sectionLabel, tr("Social tags"), {}});
        // The map is ordered by key in plain byte order.
        for (const auto& [key, value] : m.social) rows.push_back({Kind::info, key, value});
    }
    if (!m.headings.empty()) {
        rows.push_back({Kind::sectionLabel, tr("Headings"), {}});
        // Headings keep the order of the metadata. The last value of the row is true for H2 alone.
        for (const auto& heading : m.headings)
            rows.push_back({Kind::heading, fillFormat(tr("%s  %s"), {heading.level, heading.text}), {},
                            heading.level == "H2"});
    }
    return rows;
}

// Counts every link of the page, not those left after filtering; without metadata it says 0.
std::string DeveloperPanelContent::filterPrompt(const std::optional<PageMetadata>& metadata) {
    return fillFormat(tr("Filter %d links"), {count(metadata ? metadata->links.size() : 0)});
}

std::vector<PageMetadata::Link> DeveloperPanelContent::filteredLinks(const std::vector<PageMetadata::Link>& links,
                                                                     std::string_view filter) {
    // Used as typed: a filter of one blank keeps only texts with a blank.
    if (filter.empty()) return links;
    // Filter, address and text are all case-folded, so "DOC" finds "docs". A match in either the
    // address or the text keeps the link, and the order stays as it was.
    const std::string needle = text::foldCase(filter);
    std::vector<PageMetadata::Link> out;
    for (const auto& link : links)
        if (text::foldCase(link.href).find(needle) != std::string::npos ||
            text::foldCase(link.text).find(needle) != std::string::npos)
            out.push_back(link);
    return out;
}

std::string DeveloperPanelContent::linkTitle(const PageMetadata::Link& link) {
    return link.text.empty() ? tr("(no text)") : link.text;
}

bool DeveloperPanelContent::isNoFollow(std::string_view rel) { return rel.find("nofollow") != std::string_view::npos; }

std::vector<PageMetadata::Resource> DeveloperPanelContent::sortedResources(
    std::vector<PageMetadata::Resource> resources) {
    // Stable, so resources that started at the same time keep the order they came in. The list is
    // taken by value, which leaves the caller's own order alone.
    std::stable_sort(resources.begin(), resources.end(),
                     [](const PageMetadata::Resource& a, const PageMetadata::Resource& b) { return a.start < b.start; });
    return resources;
}

// The last path segment, decoded: "/a/b%20c.js/" loses its trailing slash, is cut after the last
// remaining one and gives "b c.js". A name that doesn't parse, has an opaque path or has no
// segment, as with "/", is shown whole.
std::string DeveloperPanelContent::resourceDisplayName(std::string_view name) {
    const auto address = Url::parse(name);
    if (!address || address->hasOpaquePath()) return std::string(name);
    std::string_view path = address->path();
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    const size_t slash = path.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (last.empty()) return std::string(name);
    // Decoded only after the split, so an encoded slash (%2F) can't be taken for a separator.
    // Decoding may yield bytes that aren't UTF-8, such as %FF, hence the repair.
    return text::toValidUtf8(percentDecoded(last));
}

std::string DeveloperPanelContent::resourceHost(std::string_view name) {
    const auto address = Url::parse(name);
    return address ? address->host() : std::string();
}

std::string DeveloperPanelContent::resourceDuration(int64_t duration) { return std::to_string(duration) + " ms"; }

// Resource Timing gives 0 for a cached response or a size the other site withholds, so a dash is
// shown instead of a misleading zero.
std::string DeveloperPanelContent::resourceSize(int64_t size) { return size > 0 ? formatFileSize(size) : "—"; }

std::string DeveloperPanelContent::resourcesNote(size_t n) {
    return fillFormat(tr("Resource Timing as reported by the page (%d entries). This is not a full network capture: "
                         "WebKit exposes no public API for headers, bodies or blocked requests, so Quarn Browser "
                         "does not produce HAR files."),
                      {count(n)});
}

std::string DeveloperPanelContent::exportDocument(const std::vector<PageMetadata::Resource>& resources,
                                                  const std::optional<Url>& page, Date now) {
    // nlohmann's default object keeps its keys sorted.
    Json entries = Json::array();
    // Entries follow the order of the list passed in and carry raw numbers, not the formatted
    // durations and sizes of the panel.
    for (const auto& r : resources)
        entries.push_back({{"durationMs", r.duration},
                           {"initiator", r.type},
                           {"protocol", r.protocol},
                           {"startMs", r.start},
                           {"transferSize", r.size},
                           {"url", r.name}});
    Json document = {{"format", exportFormat},
                     {"page", page ? page->absoluteString() : std::string()},
                     {"exportedAt", formatISO8601(now)},
                     {"entries", std::move(entries)}};
    // Invalid UTF-8 from the page is replaced rather than failing the export.
    return document.dump(2, ' ', false, Json::error_handler_t::replace);
}

std::string DeveloperPanelContent::suggestedFileName(const std::optional<Url>& page, std::string_view suffix) {
    // Without a page, or with an address that has no host, the name falls back to "page". The
    // suffix is added after the cleaning, so it is kept exactly as passed.
    const std::string host = page && !page->host().empty() ? page->host() : "page";
    return sanitizedFileName(host) + std::string(suffix);
}

std::string DeveloperPanelContent::sourceFooter(std::string_view source) {
    // Measures bytes of the string passed in, whereas the display limit counts graphemes.
    return trFormat("Current DOM, %s", {formatFileSize(static_cast<int64_t>(source.size()))});
}

}  // namespace quarn
