/*
 * Converts an image result from and to JSON, with the same key names in both directions. The id,
 * image address, image domain and provider are read as required, the other fields as optional. A
 * new field needs a line in fromJson and one in toJson, or it is lost when a result is written and
 * read back.
 */
#include "search/ImageResult.hpp"

namespace quarn {

ImageResult ImageResult::fromJson(const Json& j) {
    ImageResult r;
    r.id = json::required<std::string>(j, "id");
    r.imageURL = json::required<std::string>(j, "imageURL");
    r.imageDomain = json::required<std::string>(j, "imageDomain");
    r.description = json::optional<std::string>(j, "description");
    r.sourceURL = json::optional<std::string>(j, "sourceURL");
    r.sourceTitle = json::optional<std::string>(j, "sourceTitle");
    r.sourceDomain = json::optional<std::string>(j, "sourceDomain");
    r.thumbnailURL = json::optional<std::string>(j, "thumbnailURL");
    // Width and height are read independently, so a result may carry one without the other.
    r.width = json::optional<int64_t>(j, "width");
    r.height = json::optional<int64_t>(j, "height");
    r.author = json::optional<std::string>(j, "author");
    r.license = json::optional<std::string>(j, "license");
    r.provider = json::required<std::string>(j, "provider");
    return r;
}

Json ImageResult::toJson() const {
    Json j = Json::object();
    json::put(j, "id", id);
    json::put(j, "imageURL", imageURL);
    json::put(j, "imageDomain", imageDomain);
    json::put(j, "description", description);
    json::put(j, "sourceURL", sourceURL);
    json::put(j, "sourceTitle", sourceTitle);
    json::put(j, "sourceDomain", sourceDomain);
    json::put(j, "thumbnailURL", thumbnailURL);
    json::put(j, "width", width);
    json::put(j, "height", height);
    json::put(j, "author", author);
    json::put(j, "license", license);
    json::put(j, "provider", provider);
    return j;
}

}  // namespace quarn
