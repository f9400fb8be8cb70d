/*
 * Answers the fake backend's search requests with made-up pages, after strict checks of the
 * request body. The handler runs the checks one after another and a failed one throws a Refusal,
 * so the counter rises and a page is built only for a body that passed them all. The page builder
 * is deterministic: the same query, type, page and serial give the same JSON, and the handler's
 * rising serial tells repeated answers apart.
 */
#include "support/search/FakeSearchRoutes.hpp"

#include "search/SearchKind.hpp"
#include "search/SearchTimeRange.hpp"
#include "search/VideoSource.hpp"

#include <atomic>
#include <memory>

namespace quarn::test {

namespace {

using Call = FakeBackend::Call;
using Refusal = FakeBackend::Refusal;

Refusal badRequest(std::string message) { return {400, "invalid_request", std::move(message)}; }

// An optional member that is left out yields the shared null value, so callers read is_null() as
// "absent". A member sent as null never reaches them, because it is refused here.
const Json& member(const Call& call, std::string_view key, bool required) {
    static const Json absent;
    auto it = call.json.find(key);
    if (it == call.json.end()) {
        if (required) throw badRequest("\"" + std::string(key) + "\" is missing");
        return absent;
    }
    if (it->is_null()) throw badRequest("\"" + std::string(key) + "\" is null; absent members are left out");
    return *it;
}

template <typename E>
void checkRawText(const Call& call, std::string_view key, bool required) {
    const Json& value = member(call, key, required);
    if (value.is_null()) return;
    // The string test must come first: get_ref on a value of another type would throw the JSON
    // library's own error instead of the 400.
    if (!value.is_string() || !enumFromText<E>(value.get_ref<const std::string&>()))
        throw badRequest("\"" + std::string(key) + "\" is not a known raw text");
}

void checkText(const Call& call, std::string_view key, bool required) {
    const Json& value = member(call, key, required);
    if (!value.is_null() && !value.is_string()) throw badRequest("\"" + std::string(key) + "\" must be text");
}

void checkBoolean(const Call& call, std::string_view key) {
    if (!member(call, key, true).is_boolean()) throw badRequest("\"" + std::string(key) + "\" must be a boolean");
}

// The id joins the type's first letter, the page and the index: "videos", page 2, index 1 gives
// "v-2-1". Any type other than images and videos gets the web page shape.
Json result(const std::string& query, const std::string& type, int64_t page, int index) {
    const std::string id = type.substr(0, 1) + "-" + std::to_string(page) + "-" + std::to_string(index);
    const std::string title = query + " " + std::to_string(index);
    if (type == "images") {
        return {{"id", id},
                {"imageURL", "https://images.example/" + id + ".jpg"},
                {"imageDomain", "images.example"},
                {"description", title},
                {"width", 640},
                {"height", 480},
                {"provider", "fake"}};
    }
    if (type == "videos") {
        return {{"id", id},
                {"url", "https://videos.example/" + id},
                {"title", title},
                {"platform", "youtube"},
                {"durationSeconds", 75},
                {"publishedDate", "2024-05-01"},
                {"verifiedBy", "fake"}};
    }
    return {{"id", id},
            {"title", title},
            {"url", "https://pages.example/" + id},
            {"domain", "pages.example"},
            {"snippet", "About " + query},
            {"score", 0.5}};
}

}  // namespace

Json FakeSearchRoutes::page(const std::string& query, const std::string& type, int64_t page, int64_t serial) {
    Json results = Json::array();
    for (int i = 1; i <= 2; ++i) results.push_back(result(query, type, page, i));
    Json out = {{"query", query},   {"type", type},         {"page", page},  {"pageSize", 2},
                {"hasMore", true}, {"provider", "fake"},   {"tookMs", serial}, {"results", std::move(results)}};
    if (type == "web") out["answer"] = {{"text", "An answer about " + query}, {"generatedBy", "fake"}};
    return out;
}

// Erasing from the second result relies on page() making two; the first stays whole.
Json FakeSearchRoutes::pageWithOneBadResult(const std::string& query, const std::string& type) {
    Json out = page(query, type, 1, 0);
    // Every kind of result requires an id.
    out["results"][1].erase("id");
    return out;
}

void FakeSearchRoutes::install(FakeBackend& backend) {
    // The handler's copies share this counter and keep it alive after install() returns. Each
    // install() starts again from zero.
    auto served = std::make_shared<std::atomic<int64_t>>(0);
    backend.route("POST", "/api/search", FakeBackend::Access::open, FakeBackend::Body::json,
                  [served](Call& call) {
                      call.allowOnly({"query", "type", "language", "region", "page", "timeRange", "safeSearch",
                                      "summary", "source"});
                      checkText(call, "query", true);
                      if (call.text("query").empty()) throw badRequest("\"query\" is empty");
                      checkRawText<SearchKind>(call, "type", true);
                      checkText(call, "language", false);
                      checkText(call, "region", false);
                      const Json& page = member(call, "page", true);
                      // The type is tested before the value is read, so 1.5 and "1" are refused as
                      // well as 0.
                      if (!page.is_number_integer() || page.get<int64_t>() < 1)
                          throw badRequest("\"page\" must be a whole number from 1");
                      checkRawText<SearchTimeRange>(call, "timeRange", false);
                      checkBoolean(call, "safeSearch");
                      checkBoolean(call, "summary");
                      checkRawText<VideoSource>(call, "source", false);
                      // The counter is raised before use, so the first answer carries "tookMs" 1.
                      return FakeBackend::Reply::ok(
                          FakeSearchRoutes::page(call.text("query"), call.text("type"), page.get<int64_t>(), ++*served));
                  });
}

}  // namespace quarn::test
