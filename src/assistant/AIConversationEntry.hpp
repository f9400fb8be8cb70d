#pragma once

#include "base/Dates.hpp"
#include "base/Json.hpp"
#include "base/Uuid.hpp"

#include <string>

namespace quarn {

// One answered request in the assistant's history. Holds no key and no page text.
struct AIConversationEntry {
    Uuid id = Uuid::random();
    Date date;                 // when the answer arrived; stored in whole seconds
    std::string pageTitle;     // the whole title as read
    std::string pageHost;      // empty when the address has no host
    std::string action;        // the action's localized title at the time
    std::string question;      // only for questions about the page
    std::string answer;
    std::string providerName;
    bool wasLocal = false;     // the provider's endpoint was this computer

    // All nine keys are required.
    static AIConversationEntry fromJson(const Json& j);
    Json toJson() const;

    bool operator==(const AIConversationEntry&) const = default;
};

}  // namespace quarn
