#pragma once

#include "base/Dates.hpp"
#include "base/Json.hpp"
#include "base/Uuid.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quarn {

// One page of a profile's Flow trail.
struct FlowNode {
    // What sort of page a node is, decided when it is recorded.
    class Kind {
    public:
        enum Value { search, page, document };

        constexpr Kind(Value value = page) : value_(value) {}
        constexpr operator Value() const { return value_; }

        // search for a results address, document for a path whose extension is
        // a document type (any case), page for anything else and for text that
        // is no address.
        static Kind forURL(std::string_view address);

        std::string_view text() const;
        static std::optional<Kind> fromText(std::string_view text);

    private:
        Value value_;
    };

    Uuid id = Uuid::random();
    std::string url{};    // absolute text of the page's address
    std::string title{};  // may be empty; a search page's query
    std::optional<Uuid> parentID{};
    std::optional<Uuid> tabID{};
    Kind kind = Kind::page;
    Date visitedAt{};
    int64_t visits = 1;

    // The title, else a search node's query, else the address's host, else the address.
    std::string displayTitle() const;

    // "parentID" and "tabID" may be missing; everything else is required.
    static FlowNode fromJson(const Json& j);
    Json toJson() const;

    bool operator==(const FlowNode&) const = default;
};

}  // namespace quarn
