#pragma once

#include <string>

namespace quarn {

// Why an assistant request gave no answer. Each case has the text shown to the
// user; nothing else about it is shown.
struct AIError {
    enum class Kind {
        invalidConfiguration,  // text: the validation message
        http,                  // status, text: the provider's message
        refused,               // text: the model's explanation
        unreachable,           // text: what went wrong
        missingKey,
        truncated,
        emptyResponse,
        malformedResponse,
    };

    Kind kind = Kind::malformedResponse;
    int status = 0;    // http only
    std::string text;  // the payload of the cases that carry one

    static AIError invalidConfiguration(std::string message) { return {Kind::invalidConfiguration, 0, std::move(message)}; }
    static AIError http(int status, std::string message) { return {Kind::http, status, std::move(message)}; }
    static AIError refused(std::string explanation) { return {Kind::refused, 0, std::move(explanation)}; }
    static AIError unreachable(std::string description) { return {Kind::unreachable, 0, std::move(description)}; }
    static AIError missingKey() { return {Kind::missingKey, 0, {}}; }
    static AIError truncated() { return {Kind::truncated, 0, {}}; }
    static AIError emptyResponse() { return {Kind::emptyResponse, 0, {}}; }
    static AIError malformedResponse() { return {Kind::malformedResponse, 0, {}}; }

    // The localized text shown for this error.
    std::string errorDescription() const;

    bool operator==(const AIError&) const = default;
};

}  // namespace quarn
