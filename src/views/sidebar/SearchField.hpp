#pragma once

#include "design/components/VeruSearchField.hpp"

#include <string>

namespace quarn {

// The search box the sidebar panels and the developer panel's link list share:
// 28 points high, corner radius 6, a clear button while there is text, 10 points of
// margin on every side. It has no callbacks: the owner reads the bound text.
class SearchField : public VeruSearchField {
public:
    // `text` is the owner's and must outlive the field; `identifier` names the text
    // field's widget (tests find it by that name).
    SearchField(quarn::Property<std::string>& text, const std::string& prompt,
                const std::string& identifier = "search-field");
};

}  // namespace quarn
