#pragma once

#include "base/Dates.hpp"
#include "base/Json.hpp"
#include "base/Uuid.hpp"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quarn {

// One card of a canvas board. A plain value; the board's operations keep its
// invariants.
struct CanvasCard {
    enum class Kind { link, text, note, image, tab, pdf, capture, reference };

    Uuid id;
    Kind kind = Kind::text;
    std::string title;
    std::string text;
    std::optional<std::string> url;
    std::optional<std::string> asset;  // file name inside the board's assets folder
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    int colorIndex = 0;
    std::optional<Uuid> groupID;
    Date createdAt{};
    Date modifiedAt{};

    bool operator==(const CanvasCard&) const = default;

    // Rows of 80 points top to bottom, left to right within a row; stable.
    static void sortInReadingOrder(std::vector<CanvasCard>& cards);
    static bool readingOrder(const CanvasCard& a, const CanvasCard& b);
    // Oldest first; stable.
    static void sortInCreationOrder(std::vector<CanvasCard>& cards);
    static bool creationOrder(const CanvasCard& a, const CanvasCard& b);

    // The card's Markdown list item, without a final line break.
    std::string markdownLine() const;

    // The kind's case name with its first letter in upper case ("Pdf").
    static std::string kindLabel(Kind kind);

    static CanvasCard fromJson(const Json& j);
    Json toJson() const;
};

inline constexpr EnumCase<CanvasCard::Kind> kCanvasCardKindCases[] = {
    {CanvasCard::Kind::link, "link"},       {CanvasCard::Kind::text, "text"},
    {CanvasCard::Kind::note, "note"},       {CanvasCard::Kind::image, "image"},
    {CanvasCard::Kind::tab, "tab"},         {CanvasCard::Kind::pdf, "pdf"},
    {CanvasCard::Kind::capture, "capture"}, {CanvasCard::Kind::reference, "reference"},
};
constexpr std::span<const EnumCase<CanvasCard::Kind>> enumCases(CanvasCard::Kind) { return kCanvasCardKindCases; }

}  // namespace quarn
