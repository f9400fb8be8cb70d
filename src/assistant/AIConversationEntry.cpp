/*
 * Converts one history record to and from a JSON object; both directions spell the same nine key
 * names, so a key renamed in one must be renamed in the other, and records already saved under the
 * old name would then lack a required key.
 */
#include "assistant/AIConversationEntry.hpp"

namespace quarn {

AIConversationEntry AIConversationEntry::fromJson(const Json& j) {
    AIConversationEntry entry;
    // Replaces the random id that the default member value drew, so a loaded entry keeps the
    // identity it was saved with.
    entry.id = json::required<Uuid>(j, "id");
    entry.date = json::required<Date>(j, "date");
    entry.pageTitle = json::required<std::string>(j, "pageTitle");
    entry.pageHost = json::required<std::string>(j, "pageHost");
    entry.action = json::required<std::string>(j, "action");
    entry.question = json::required<std::string>(j, "question");
    entry.answer = json::required<std::string>(j, "answer");
    entry.providerName = json::required<std::string>(j, "providerName");
    entry.wasLocal = json::required<bool>(j, "wasLocal");
    return entry;
}

Json AIConversationEntry::toJson() const {
    Json j = Json::object();
    json::put(j, "id", id);
    json::put(j, "date", date);
    json::put(j, "pageTitle", pageTitle);
    json::put(j, "pageHost", pageHost);
    json::put(j, "action", action);
    json::put(j, "question", question);
    json::put(j, "answer", answer);
    json::put(j, "providerName", providerName);
    json::put(j, "wasLocal", wasLocal);
    return j;
}

}  // namespace quarn
