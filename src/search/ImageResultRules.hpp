#pragma once

#include "base/Url.hpp"
#include "search/ImageResult.hpp"
#include "search/SearchPageModel.hpp"

#include <optional>
#include <string>
#include <vector>

namespace quarn {

// What the image tile and the image preview show of one result and what they
// write into the page model, apart from drawing. Main thread only.
namespace ImageResultRules {

// ---- Tile
// The address of the tile's picture: the thumbnail when there is one, else the
// image; none when that text is not an address.
std::optional<std::string> tilePictureAddress(const ImageResult& image);
// The hover caption: the source domain, else the image domain.
std::string captionText(const ImageResult& image);
// The description, else the source title, else "Image from %s" with the caption text.
std::string accessibilityLabel(const ImageResult& image);
// The tile's picture loaded at `size`. Measures only what nothing else can tell:
// not when the service gave a width, not when the result is already measured,
// not when it has a thumbnail (whose size is not the image's). Checked in that order.
void tileLoaded(SearchPageModel& model, const ImageResult& image, SearchPageModel::Size size);
// The tile's picture could not be loaded: the grid leaves the result out.
void tileFailed(SearchPageModel& model, const ImageResult& image);

// ---- Preview
// The full image loaded: its size always replaces any earlier entry.
void previewLoaded(SearchPageModel& model, const ImageResult& image, SearchPageModel::Size size);

struct FactRow {
    std::string symbol;
    std::string text;
    bool oneLine = true;
    bool operator==(const FactRow&) const = default;
};

// What the preview's details column holds.
struct PreviewDetails {
    std::optional<std::string> title;        // the source title, unless empty
    std::optional<std::string> text;         // the description unless it repeats the title
    std::vector<FactRow> facts;              // domain, size, author, license
    std::optional<Url> sourcePage;           // "Open Source Page"
    std::optional<Url> imageAddress;         // the four image buttons, together
    bool showsCopyrightNotice = false;       // without a license
};
PreviewDetails previewDetails(const ImageResult& image, const SearchPageModel& model);

}  // namespace ImageResultRules

}  // namespace quarn
