#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quarn {

// A toast's message and, when the code that raises it says so, whether it reports a
// success or a failure. Messages without a kind are judged by their wording.
struct VeruToastMessage {
    enum class Kind { success, failure };

    std::string text;
    std::optional<Kind> kind;

    VeruToastMessage() = default;
    VeruToastMessage(std::string text, std::optional<Kind> kind = std::nullopt) : text(std::move(text)), kind(kind) {}
    static VeruToastMessage success(std::string text) { return {std::move(text), Kind::success}; }
    static VeruToastMessage failure(std::string text) { return {std::move(text), Kind::failure}; }

    // The kind, or the one the wording suggests.
    Kind effectiveKind() const;
    bool isFailure() const { return effectiveKind() == Kind::failure; }
    // "exclamationmark.circle" for a failure, "checkmark.circle" for a success.
    std::string_view symbolName() const;

    // The wording rule for a text without a kind: the lower-cased text containing
    // "could not", "impossible", "n’a pas" (typographic apostrophe only), "blocked" or
    // "bloqué" reads as a failure.
    static std::string_view symbolName(std::string_view text);
    static Kind kindFromWording(std::string_view text);

    friend bool operator==(const VeruToastMessage&, const VeruToastMessage&) = default;
};

}  // namespace quarn
