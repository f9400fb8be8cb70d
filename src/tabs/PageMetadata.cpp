/*
 * Converts page metadata to and from JSON. decode parses the script's text and hands it to
 * PageMetadata::fromJson, where a missing required key throws, so a result is either complete or
 * nothing at all. The nested types have their own pair of fromJson and toJson. The key names are
 * the contract between the two directions and with the script, so renaming one means changing it
 * in all of these places.
 */
#include "tabs/PageMetadata.hpp"

namespace quarn {

using json::optional;
using json::put;
using json::required;

PageMetadata::Heading PageMetadata::Heading::fromJson(const Json& j) {
    json::expectObject(j);
    // The values are matched to the fields by position, so their order has to follow the
    // declaration in the header; level and text are both strings, and a swap would still compile.
    return {required<std::string>(j, "level"), required<std::string>(j, "text")};
}

Json PageMetadata::Heading::toJson() const {
    Json j = Json::object();
    put(j, "level", level);
    put(j, "text", text);
    return j;
}

PageMetadata::Link PageMetadata::Link::fromJson(const Json& j) {
    json::expectObject(j);
    // Positional again: text, href and rel share a type, so reordering the fields in the struct
    // would silently mix them up.
    return {required<std::string>(j, "text"), required<std::string>(j, "href"), required<std::string>(j, "rel"),
            required<bool>(j, "external")};
}

Json PageMetadata::Link::toJson() const {
    Json j = Json::object();
    put(j, "text", text);
    put(j, "href", href);
    put(j, "rel", rel);
    put(j, "external", external);
    return j;
}

PageMetadata::Resource PageMetadata::Resource::fromJson(const Json& j) {
    json::expectObject(j);
    // Filled by name, so the order of these lines does not depend on the struct's.
    Resource r;
    r.name = required<std::string>(j, "name");
    r.type = required<std::string>(j, "type");
    r.duration = required<int64_t>(j, "duration");
    r.start = required<int64_t>(j, "start");
    r.size = required<int64_t>(j, "size");
    r.protocol = required<std::string>(j, "protocol");
    return r;
}

Json PageMetadata::Resource::toJson() const {
    Json j = Json::object();
    put(j, "name", name);
    put(j, "type", type);
    put(j, "duration", duration);
    put(j, "start", start);
    put(j, "size", size);
    put(j, "protocol", protocol);
    return j;
}

PageMetadata::Timing PageMetadata::Timing::fromJson(const Json& j) {
    json::expectObject(j);
    // Four integers in declaration order; exchanging ttfb and transfer would turn bytes into
    // milliseconds unnoticed.
    return {required<int64_t>(j, "domContentLoaded"), required<int64_t>(j, "load"), required<int64_t>(j, "ttfb"),
            required<int64_t>(j, "transfer")};
}

Json PageMetadata::Timing::toJson() const {
    Json j = Json::object();
    put(j, "domContentLoaded", domContentLoaded);
    put(j, "load", load);
    put(j, "ttfb", ttfb);
    put(j, "transfer", transfer);
    return j;
}

PageMetadata PageMetadata::fromJson(const Json& j) {
    json::expectObject(j);
    PageMetadata m;
    m.title = required<std::string>(j, "title");
    m.lang = required<std::string>(j, "lang");
    m.charset = required<std::string>(j, "charset");
    m.description = required<std::string>(j, "description");
    m.canonical = required<std::string>(j, "canonical");
    m.robots = required<std::string>(j, "robots");
    m.viewport = required<std::string>(j, "viewport");
    m.generator = required<std::string>(j, "generator");
    m.social = required<std::map<std::string, std::string>>(j, "social");
    m.headings = required<std::vector<Heading>>(j, "headings");
    m.images = required<int64_t>(j, "images");
    m.imagesWithoutAlt = required<int64_t>(j, "imagesWithoutAlt");
    m.links = required<std::vector<Link>>(j, "links");
    m.resources = required<std::vector<Resource>>(j, "resources");
    // The one key that may be absent; timing then stays empty and the rest is still accepted.
    m.timing = optional<Timing>(j, "timing");
    return m;
}

Json PageMetadata::toJson() const {
    Json j = Json::object();
    put(j, "title", title);
    put(j, "lang", lang);
    put(j, "charset", charset);
    put(j, "description", description);
    put(j, "canonical", canonical);
    put(j, "robots", robots);
    put(j, "viewport", viewport);
    put(j, "generator", generator);
    put(j, "social", social);
    put(j, "headings", headings);
    put(j, "images", images);
    put(j, "imagesWithoutAlt", imagesWithoutAlt);
    put(j, "links", links);
    put(j, "resources", resources);
    put(j, "timing", timing);
    return j;
}

std::optional<PageMetadata> PageMetadata::decode(std::string_view text) {
    try {
        // Malformed text and well-formed JSON of the wrong shape end alike, as nothing; exceptions
        // other than JsonError pass through to the caller.
        return fromJson(json::parse(text));
    } catch (const JsonError&) {
        return std::nullopt;
    }
}

}  // namespace quarn
