#pragma once

#include <string>

namespace quarn {

// What the user asks the assistant to do with a page.
struct AIAction {
    enum class Kind { translate, ask, summarize, explain, extractTables, organize };

    Kind kind = Kind::summarize;
    std::string payload;  // translate: the target language; ask: the question; else empty

    static AIAction translate(std::string language) { return {Kind::translate, std::move(language)}; }
    static AIAction ask(std::string question) { return {Kind::ask, std::move(question)}; }
    static AIAction summarize() { return {Kind::summarize, {}}; }
    static AIAction explain() { return {Kind::explain, {}}; }
    static AIAction extractTables() { return {Kind::extractTables, {}}; }
    static AIAction organize() { return {Kind::organize, {}}; }

    // The localized name of the action (also kept in the history).
    std::string title() const;
    // The task as sent to the model, always in English.
    std::string instruction() const;

    bool operator==(const AIAction&) const = default;
};

}  // namespace quarn
