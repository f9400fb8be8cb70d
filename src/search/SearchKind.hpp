#pragma once

#include "base/Json.hpp"

#include <span>
#include <string>

namespace quarn {

// What a search looks for; the raw text is the "type" of a results address.
enum class SearchKind { web, images, videos };

inline constexpr EnumCase<SearchKind> kSearchKindCases[] = {
    {SearchKind::web, "web"}, {SearchKind::images, "images"}, {SearchKind::videos, "videos"}};
constexpr std::span<const EnumCase<SearchKind>> enumCases(SearchKind) {
    return kSearchKindCases;
}

// "All", "Images", "Videos", translated.
std::string title(SearchKind kind);

}  // namespace quarn
