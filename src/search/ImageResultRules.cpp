/*
 * Chooses the texts and addresses that the tile and the preview show, and reports load outcomes to
 * the page model under the image's id. Fallbacks go by whether a field is present, not by whether
 * it has text; only the preview's title also rejects an empty one. Sizes come from two places: the
 * tile fills gaps, while the preview records what it measured each time.
 */
#include "search/ImageResultRules.hpp"

#include "base/I18n.hpp"
#include "search/SearchActions.hpp"

namespace quarn::ImageResultRules {

std::optional<std::string> tilePictureAddress(const ImageResult& image) {
    // The choice is made before parsing, so a thumbnail text that does not parse gives no address
    // and the full image is not tried.
    const std::string& text = image.thumbnailURL ? *image.thumbnailURL : image.imageURL;
    auto address = Url::parse(text);
    if (!address) return std::nullopt;
    return address->absoluteString();
}

std::string captionText(const ImageResult& image) {
    return image.sourceDomain ? *image.sourceDomain : image.imageDomain;
}

std::string accessibilityLabel(const ImageResult& image) {
    if (image.description) return *image.description;
    if (image.sourceTitle) return *image.sourceTitle;
    return trFormat("Image from %s", {captionText(image)});
}

void tileLoaded(SearchPageModel& model, const ImageResult& image, SearchPageModel::Size size) {
    if (image.width) return;
    // Keeps a size the preview has recorded from being overwritten by a later tile load.
    if (model.measuredSizes.get().contains(image.id)) return;
    if (image.thumbnailURL) return;
    model.recordMeasuredSize(image.id, size);
}

void tileFailed(SearchPageModel& model, const ImageResult& image) { model.markImageFailed(image.id); }

void previewLoaded(SearchPageModel& model, const ImageResult& image, SearchPageModel::Size size) {
    model.recordMeasuredSize(image.id, size);
}

PreviewDetails previewDetails(const ImageResult& image, const SearchPageModel& model) {
    PreviewDetails details;
    if (image.sourceTitle && !image.sourceTitle->empty()) details.title = image.sourceTitle;
    // The comparison is with the source title as received. When that is absent, a present
    // description differs from it and is kept.
    if (image.description && image.description != image.sourceTitle) details.text = image.description;

    // Rows are kept in the order they are added here, and the domain row is added in either case.
    // The last value of a row is its oneLine flag.
    if (image.sourceDomain)
        details.facts.push_back({"globe", *image.sourceDomain, true});
    else
        details.facts.push_back({"photo", image.imageDomain, true});
    if (auto dimensions = model.dimensionText(image))
        details.facts.push_back({"aspectratio", trFormat("%s pixels", {*dimensions}), false});
    if (image.author) details.facts.push_back({"person", *image.author, true});
    if (image.license) details.facts.push_back({"c.circle", *image.license, false});

    if (image.sourceURL) details.sourcePage = usableResultAddress(*image.sourceURL);
    details.imageAddress = usableResultAddress(image.imageURL);
    details.showsCopyrightNotice = !image.license.has_value();
    return details;
}

}  // namespace quarn::ImageResultRules
