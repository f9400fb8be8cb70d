/*
 * Checks the decisions behind an image tile and its preview without opening a window. Results come
 * from a helper and go to the ImageResultRules functions, some of which write to a SearchPageModel
 * while others return text or a details record. The measured size joins the two sides: tileLoaded
 * and previewLoaded store it in the model under the result's id, and previewDetails reads it back
 * for a result that brings no size of its own. Order matters there, because a tile keeps a stored
 * size and the preview replaces it.
 */
#include "search/ImageResultRules.hpp"

#include "search/SearchContext.hpp"

#include <gtest/gtest.h>

using namespace quarn;
using Size = SearchPageModel::Size;

namespace {

// Leaves size, thumbnail, source and text fields unset, so that each test sets just what it
// checks. The address is built from r.id because id has already been moved from.
ImageResult image(std::string id) {
    ImageResult r;
    r.id = std::move(id);
    r.imageURL = "https://img.example/" + r.id + ".jpg";
    r.imageDomain = "img.example";
    r.provider = "tavily";
    return r;
}

std::shared_ptr<SearchPageModel> makeModel() { return SearchPageModel::create(std::make_shared<SearchContext>()); }

}  // namespace

TEST(ImageResultRules, TileMeasuresOnlyWhatNothingElseTells) {
    struct Case {
        const char* name;
        bool width;
        bool thumbnail;
        bool alreadyMeasured;
        bool writes;
    };
    const Case cases[] = {
        {"width given", true, false, false, false},
        {"width and thumbnail", true, true, false, false},
        {"thumbnail only", false, true, false, false},
        {"neither", false, false, false, true},
        {"neither, measured before", false, false, true, false},
    };
    for (const auto& c : cases) {
        auto model = makeModel();
        auto r = image("a");
        // The comma keeps both assignments under the if; as two statements, the height would be
        // set in the other cases too.
        if (c.width) r.width = 640, r.height = 480;
        if (c.thumbnail) r.thumbnailURL = "https://img.example/a-small.jpg";
        if (c.alreadyMeasured) model->recordMeasuredSize("a", {10, 20});
        int notified = 0;
        // Registered after the seeding above, so the seeded size is not counted. The expected
        // count of 0 also relies on observe() not calling back at once.
        model->measuredSizes.observe([&](const auto&) { ++notified; });

        ImageResultRules::tileLoaded(*model, r, {300, 200});
        const auto& sizes = model->measuredSizes.get();
        EXPECT_EQ(notified, c.writes ? 1 : 0) << c.name;
        if (c.writes) {
            // Stops the test here if the id is absent, since at() on a missing key would throw
            // instead of naming the case.
            ASSERT_TRUE(sizes.contains("a")) << c.name;
            EXPECT_EQ(sizes.at("a"), (Size{300, 200})) << c.name;
        } else if (c.alreadyMeasured) {
            EXPECT_EQ(sizes.at("a"), (Size{10, 20})) << c.name << ": the first measurement stays";
        } else {
            EXPECT_FALSE(sizes.contains("a")) << c.name;
        }
    }
}

TEST(ImageResultRules, SecondTileLoadKeepsTheFirstAndThePreviewAlwaysReplaces) {
    auto model = makeModel();
    auto plain = image("p");
    ImageResultRules::tileLoaded(*model, plain, {300, 200});
    ImageResultRules::tileLoaded(*model, plain, {30, 20});
    EXPECT_EQ(model->measuredSizes.get().at("p"), (Size{300, 200}));

    // Whatever the tile did or did not do, the full image's size wins.
    auto given = image("g");
    given.width = 640, given.height = 480;
    auto thumbed = image("t");
    thumbed.thumbnailURL = "https://img.example/t-small.jpg";
    for (const ImageResult& r : {plain, given, thumbed}) {
        // For "p" the stored 300 by 200 stays, and for "g" and "t" nothing is stored, as one has a
        // given size and the other a thumbnail. The preview thus meets both a filled and an empty
        // entry and must end at 1600 by 900 in each.
        ImageResultRules::tileLoaded(*model, r, {1, 1});
        ImageResultRules::previewLoaded(*model, r, {1600, 900});
        EXPECT_EQ(model->measuredSizes.get().at(r.id), (Size{1600, 900})) << r.id;
    }
}

TEST(ImageResultRules, FailedTileLeavesTheGrid) {
    auto model = makeModel();
    model->images = std::vector<ImageResult>{image("a"), image("b"), image("c")};
    // The failed result is a separate object from the one in the model, so it has to be matched by
    // its content, not by its place in memory. The remaining results keep their order.
    ImageResultRules::tileFailed(*model, image("b"));
    std::vector<std::string> ids;
    for (const auto& r : model->visibleImages()) ids.push_back(r.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"a", "c"}));
}

TEST(ImageResultRules, TilePictureCaptionAndLabel) {
    struct Case {
        std::optional<std::string> description, sourceTitle, sourceDomain;
        std::string label, caption;
    };
    // The label takes the description, then the source title, then "Image from" with a domain. The
    // caption is the source domain, or the image's own domain without one. An empty description
    // counts as present and gives an empty label rather than falling through to "Foxes".
    const Case cases[] = {
        {"A red fox", "Foxes", "wiki.example", "A red fox", "wiki.example"},
        {std::nullopt, "Foxes", "wiki.example", "Foxes", "wiki.example"},
        {std::nullopt, std::nullopt, "wiki.example", "Image from wiki.example", "wiki.example"},
        {std::nullopt, std::nullopt, std::nullopt, "Image from img.example", "img.example"},
        {"", "Foxes", std::nullopt, "", "img.example"},  // present though empty
    };
    for (const auto& c : cases) {
        auto r = image("a");
        r.description = c.description, r.sourceTitle = c.sourceTitle, r.sourceDomain = c.sourceDomain;
        EXPECT_EQ(ImageResultRules::accessibilityLabel(r), c.label);
        EXPECT_EQ(ImageResultRules::captionText(r), c.caption);
    }

    auto r = image("a");
    EXPECT_EQ(ImageResultRules::tilePictureAddress(r), "https://img.example/a.jpg");
    // The capitals show that the address returned is the parsed form, with its host in lower case,
    // and not the text as received.
    r.thumbnailURL = "https://THUMBS.example/a";
    EXPECT_EQ(ImageResultRules::tilePictureAddress(r), "https://thumbs.example/a");
    r.thumbnailURL = "not an address";  // the thumbnail is chosen even when unusable
    EXPECT_EQ(ImageResultRules::tilePictureAddress(r), std::nullopt);
}

TEST(ImageResultRules, PreviewTitleAndText) {
    struct Case {
        std::optional<std::string> sourceTitle, description;
        std::optional<std::string> title, text;
    };
    // An empty title counts as no title, unlike the empty description in the tile's label. The
    // text is dropped when it equals the title, so "Foxes" with "Foxes" yields a title alone.
    const Case cases[] = {
        {"Foxes", "A red fox", "Foxes", "A red fox"},
        {"Foxes", "Foxes", "Foxes", std::nullopt},  // shown once
        {"", "A red fox", std::nullopt, "A red fox"},
        {std::nullopt, "A red fox", std::nullopt, "A red fox"},
        {"Foxes", std::nullopt, "Foxes", std::nullopt},
    };
    auto model = makeModel();
    for (const auto& c : cases) {
        auto r = image("a");
        r.sourceTitle = c.sourceTitle, r.description = c.description;
        const auto details = ImageResultRules::previewDetails(r, *model);
        EXPECT_EQ(details.title, c.title) << c.sourceTitle.value_or("-") << " / " << c.description.value_or("-");
        EXPECT_EQ(details.text, c.text) << c.sourceTitle.value_or("-") << " / " << c.description.value_or("-");
    }
}

TEST(ImageResultRules, PreviewFactsAndNotice) {
    using Row = ImageResultRules::FactRow;
    auto model = makeModel();

    auto full = image("a");
    full.sourceDomain = "wiki.example";
    full.width = 640, full.height = 480;
    full.author = "Ada";
    full.license = "CC BY-SA 4.0";
    auto details = ImageResultRules::previewDetails(full, *model);
    // The rows have a fixed order: domain, size, author, license. Comparing the whole vector makes
    // a swapped or additional row fail.
    EXPECT_EQ(details.facts, (std::vector<Row>{{"globe", "wiki.example", true},
                                               {"aspectratio", "640 × 480 pixels", false},
                                               {"person", "Ada", true},
                                               {"c.circle", "CC BY-SA 4.0", false}}));
    EXPECT_FALSE(details.showsCopyrightNotice);

    // No source domain, size unknown until measured, no author, no license.
    auto bare = image("b");
    details = ImageResultRules::previewDetails(bare, *model);
    EXPECT_EQ(details.facts, (std::vector<Row>{{"photo", "img.example", true}}));
    EXPECT_TRUE(details.showsCopyrightNotice);
    // The fractions show that sizes are cut, not rounded: 1024.7 becomes 1024, where rounding
    // would give 1025. The details are a snapshot, so they must be asked for again after the model
    // changes.
    model->recordMeasuredSize("b", {1024.7, 768.2});
    details = ImageResultRules::previewDetails(bare, *model);
    EXPECT_EQ(details.facts, (std::vector<Row>{{"photo", "img.example", true}, {"aspectratio", "1024 × 768 pixels", false}}));
}

TEST(ImageResultRules, PreviewButtonsNeedUsableAddresses) {
    struct Case {
        std::optional<std::string> sourceURL;
        std::string imageURL;
        bool sourceButton, imageButtons;
    };
    // The two addresses are judged separately, so one being unusable does not take away the
    // other's buttons. Both http and https count as usable for an image; data: and file: do not,
    // although they are well-formed addresses.
    const Case cases[] = {
        {"https://wiki.example/Fox", "https://img.example/fox.jpg", true, true},
        {std::nullopt, "https://img.example/fox.jpg", false, true},
        {"javascript:alert(1)", "http://img.example/fox.jpg", false, true},
        {"https://wiki.example/Fox", "data:image/png;base64,AAAA", true, false},
        {"not an address", "file:///etc/passwd", false, false},
    };
    auto model = makeModel();
    for (const auto& c : cases) {
        auto r = image("a");
        r.sourceURL = c.sourceURL, r.imageURL = c.imageURL;
        const auto details = ImageResultRules::previewDetails(r, *model);
        EXPECT_EQ(details.sourcePage.has_value(), c.sourceButton) << c.sourceURL.value_or("-");
        EXPECT_EQ(details.imageAddress.has_value(), c.imageButtons) << c.imageURL;
    }
}
