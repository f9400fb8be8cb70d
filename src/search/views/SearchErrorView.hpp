#pragma once

#include "account/BackendError.hpp"
#include "design/components/VeruMessagePanel.hpp"

#include <functional>

namespace quarn {

// A failed search in place of the results: a symbol for the kind of failure, a
// title for its code, the message and "Try Again". The design system's message
// panel in the results page's smaller look.
class SearchErrorView : public VeruMessagePanel {
public:
    SearchErrorView(const BackendError& error, std::function<void()> retry);

    static Look errorLook();
};

}  // namespace quarn
