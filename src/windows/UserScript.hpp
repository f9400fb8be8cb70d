#pragma once

#include "base/Json.hpp"
#include "base/Uuid.hpp"

#include <span>
#include <string>
#include <vector>

namespace quarn {

// A script the user wants run in the pages of chosen sites. The list lives in
// user-scripts.json; installing the scripts into pages is the tab layer's.
struct UserScript {
    enum class RunAt { documentStart, documentEnd };

    Uuid id = Uuid::random();
    std::string name;
    std::string source;
    std::vector<std::string> hosts;  // host patterns ("example.org", "*.example.org")
    RunAt runAt = RunAt::documentEnd;
    bool mainFrameOnly = true;
    bool enabled = true;

    // Every key is required; "runAt" must name a case; other keys are ignored.
    static UserScript fromJson(const Json& j);
    Json toJson() const;

    bool operator==(const UserScript&) const = default;
};

inline constexpr EnumCase<UserScript::RunAt> kUserScriptRunAtCases[] = {
    {UserScript::RunAt::documentStart, "documentStart"},
    {UserScript::RunAt::documentEnd, "documentEnd"},
};
constexpr std::span<const EnumCase<UserScript::RunAt>> enumCases(UserScript::RunAt) {
    return kUserScriptRunAtCases;
}

}  // namespace quarn
