/*
 * Checks the text, menu and address rules for a single video result without building any widget.
 * Each test starts from the same small sample made by video() and changes the fields it is about,
 * so the expected strings can spell out the fixed title and platform. Absent or unusable values
 * have to drop out together with their separator, or turn the whole answer into nullopt or an
 * empty menu.
 */
#include "search/VideoResultRules.hpp"

#include "support/PinnedLocale.hpp"

#include <gtest/gtest.h>

using namespace quarn;
using Entry = VideoResultRules::MenuEntry;

namespace {

// Channel, duration, date, embed and thumbnail stay unset; the thumbnail test relies on that for
// its first check.
VideoResult video() {
    VideoResult v;
    v.id = "v1";
    v.url = "https://www.youtube.com/watch?v=abc";
    v.title = "How foxes hunt";
    v.platform = "youtube";
    v.verifiedBy = "tavily";
    return v;
}

// sys_days is midnight UTC, so the result does not depend on the machine's time zone: utc(2024, 5,
// 3, 12) is noon on 3 May.
Date utc(int y, unsigned m, unsigned d, int h = 0) {
    return std::chrono::sys_days(std::chrono::year(y) / m / d) + std::chrono::hours(h);
}

}  // namespace

TEST(VideoResultRules, AccessibilityLabelLeavesOutWhatIsAbsent) {
    struct Case {
        std::optional<std::string> channel;
        std::optional<int64_t> duration;
        std::string label;
    };
    // 245 seconds are 4 * 60 + 5, so 4:05. 3725 are 3600 + 2 * 60 + 5, so 1:02:05, with the
    // minutes padded once hours appear. A duration of 0 is left out like a missing one.
    const Case cases[] = {
        {"Nature Channel", 245, "How foxes hunt, YouTube, Nature Channel, 4:05"},
        {std::nullopt, 3725, "How foxes hunt, YouTube, 1:02:05"},
        {"Nature Channel", 0, "How foxes hunt, YouTube, Nature Channel"},
        {std::nullopt, std::nullopt, "How foxes hunt, YouTube"},
    };
    for (const auto& c : cases) {
        auto v = video();
        v.channel = c.channel, v.durationSeconds = c.duration;
        EXPECT_EQ(VideoResultRules::accessibilityLabel(v), c.label);
    }
}

TEST(VideoResultRules, MetaLineAndSheetSubtitle) {
    // Held for the whole test, because the expected relative dates are English text.
    test::PinnedLocale pinned;
    // Passing the time in keeps the result off the real clock: from noon on 3 May, 2024-05-01 is
    // "2 days ago".
    const Date now = utc(2024, 5, 3, 12);
    struct Case {
        std::optional<std::string> channel, published;
        std::optional<std::string> meta;
        std::string subtitle;
    };
    // A date that cannot be parsed acts like none. With neither channel nor date the meta line is
    // nullopt and not an empty string, while the subtitle keeps the platform and leaves the date
    // out.
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, "YouTube"},
        {std::nullopt, "not a date", std::nullopt, "YouTube"},
        {"Nature Channel", std::nullopt, "Nature Channel", "YouTube · Nature Channel"},
        {std::nullopt, "2024-05-01", "2 days ago", "YouTube"},
        {"Nature Channel", "2024-05-01", "Nature Channel · 2 days ago", "YouTube · Nature Channel"},
    };
    for (const auto& c : cases) {
        auto v = video();
        v.channel = c.channel, v.publishedDate = c.published;
        EXPECT_EQ(VideoResultRules::metaLine(v, now), c.meta) << c.channel.value_or("-");
        EXPECT_EQ(VideoResultRules::sheetSubtitle(v), c.subtitle);
    }
}

TEST(VideoResultRules, ContextMenuEntries) {
    struct Case {
        const char* url;
        std::optional<std::string> embed;
        std::vector<Entry> entries;
    };
    const std::vector<Entry> withoutEmbed{Entry::open, Entry::openInNewTab, Entry::separator, Entry::copyLink,
                                          Entry::share};
    // An empty embed counts as no embed. A usable one adds the preview entry just before the
    // separator.
    const Case cases[] = {
        {"https://www.youtube.com/watch?v=abc", std::nullopt, withoutEmbed},
        {"https://www.youtube.com/watch?v=abc", "",  withoutEmbed},
        {"https://www.youtube.com/watch?v=abc", "https://www.youtube-nocookie.com/embed/abc",
         {Entry::open, Entry::openInNewTab, Entry::previewHere, Entry::separator, Entry::copyLink, Entry::share}},
        // Without a usable page address there is no menu at all, even with an embed.
        {"javascript:alert(1)", "https://www.youtube-nocookie.com/embed/abc", {}},
        {"not an address", std::nullopt, {}},
    };
    for (const auto& c : cases) {
        auto v = video();
        v.url = c.url, v.embedURL = c.embed;
        EXPECT_EQ(VideoResultRules::menuEntries(v), c.entries) << c.url << " " << c.embed.value_or("-");
        // Ties the two rules together: a menu exists exactly when the page address is usable.
        EXPECT_EQ(VideoResultRules::pageAddress(v).has_value(), !c.entries.empty());
    }
    EXPECT_EQ(VideoResultRules::menuTitle(Entry::previewHere), "Preview Here");
    EXPECT_EQ(VideoResultRules::menuTitle(Entry::share), "Share\u2026");
}

TEST(VideoResultRules, ThumbnailAddress) {
    auto v = video();
    EXPECT_EQ(VideoResultRules::thumbnailAddress(v), std::nullopt);
    v.thumbnail = "https://i.ytimg.example/vi/abc/hq.jpg";
    EXPECT_EQ(VideoResultRules::thumbnailAddress(v), "https://i.ytimg.example/vi/abc/hq.jpg");
    // A bare file name is no full address, and there is no base to resolve it against, so it
    // counts as no thumbnail.
    v.thumbnail = "hq.jpg";
    EXPECT_EQ(VideoResultRules::thumbnailAddress(v), std::nullopt);
}
