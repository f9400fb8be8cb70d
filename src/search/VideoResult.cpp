/*
 * Converts one video result to and from JSON and derives two display texts from it. fromJson and
 * toJson use the same twelve keys, so a field added to one must be added to the other to survive a
 * round trip. platformName tries the known platforms first and falls back to capitalising the raw
 * text through ICU. It leaves the stored platform alone, so toJson still writes the text that was
 * read.
 */
#include "search/VideoResult.hpp"

#include "search/VideoSource.hpp"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <cstdio>
#include <memory>

namespace quarn {

namespace {

// Each word's first letter upper-cased, the rest lower-cased, without locale rules.
std::string capitalizedWords(const std::string& text) {
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> words(icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
    // Without a break iterator the text goes back unchanged, so there is still a name to show.
    if (U_FAILURE(status)) return text;
    // Changes the string in place. The root locale keeps the result the same for every user;
    // Turkish rules, for example, would turn "i" into a dotted capital.
    unicode.toTitle(words.get(), icu::Locale::getRoot());
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

}  // namespace

std::string VideoResult::platformName() const {
    // The qualification is needed: inside this struct a plain `title` names the string member,
    // which cannot be called.
    if (auto source = enumFromText<VideoSource>(platform)) return quarn::title(*source);
    return capitalizedWords(platform);
}

std::optional<std::string> VideoResult::durationText() const {
    if (!durationSeconds || *durationSeconds <= 0) return std::nullopt;
    const int64_t total = *durationSeconds;
    const int64_t hours = total / 3600;
    // 3725 seconds: 1 hour, 3725 % 3600 = 125 and 125 / 60 = 2 minutes, 3725 % 60 = 5 seconds,
    // shown as "1:02:05".
    const int64_t minutes = total % 3600 / 60;
    const int64_t seconds = total % 60;
    char buffer[64];
    // Below an hour the leading minutes are not padded: 9 seconds give "0:09".
    if (hours == 0)
        std::snprintf(buffer, sizeof buffer, "%lld:%02lld", static_cast<long long>(minutes),
                      static_cast<long long>(seconds));
    else
        std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld", static_cast<long long>(hours),
                      static_cast<long long>(minutes), static_cast<long long>(seconds));
    return std::string(buffer);
}

VideoResult VideoResult::fromJson(const Json& j) {
    VideoResult r;
    r.id = json::required<std::string>(j, "id");
    r.url = json::required<std::string>(j, "url");
    r.title = json::required<std::string>(j, "title");
    r.platform = json::required<std::string>(j, "platform");
    r.channel = json::optional<std::string>(j, "channel");
    r.channelURL = json::optional<std::string>(j, "channelURL");
    r.thumbnail = json::optional<std::string>(j, "thumbnail");
    r.durationSeconds = json::optional<int64_t>(j, "durationSeconds");
    r.publishedDate = json::optional<std::string>(j, "publishedDate");
    r.description = json::optional<std::string>(j, "description");
    r.embedURL = json::optional<std::string>(j, "embedURL");
    r.verifiedBy = json::required<std::string>(j, "verifiedBy");
    return r;
}

Json VideoResult::toJson() const {
    Json j = Json::object();
    json::put(j, "id", id);
    json::put(j, "url", url);
    json::put(j, "title", title);
    json::put(j, "platform", platform);
    json::put(j, "channel", channel);
    json::put(j, "channelURL", channelURL);
    json::put(j, "thumbnail", thumbnail);
    json::put(j, "durationSeconds", durationSeconds);
    json::put(j, "publishedDate", publishedDate);
    json::put(j, "description", description);
    json::put(j, "embedURL", embedURL);
    json::put(j, "verifiedBy", verifiedBy);
    return j;
}

}  // namespace quarn
