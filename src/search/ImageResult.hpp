/*
 * Holds one image result as a plain value. The optional fields keep "absent" apart from "empty",
 * and ImageResultRules picks its fallbacks by that difference.
 */
#pragma once

#include "base/Json.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace quarn {

// One image found.
struct ImageResult {
    // The page model's measured sizes and failed images are recorded under this id.
    std::string id;
    std::string imageURL;
    std::string imageDomain;
    std::optional<std::string> description;
    std::optional<std::string> sourceURL;
    std::optional<std::string> sourceTitle;
    std::optional<std::string> sourceDomain;
    std::optional<std::string> thumbnailURL;
    std::optional<int64_t> width;
    std::optional<int64_t> height;
    std::optional<std::string> author;
    std::optional<std::string> license;
    std::string provider;

    static ImageResult fromJson(const Json& j);
    Json toJson() const;

    bool operator==(const ImageResult&) const = default;
};

}  // namespace quarn
