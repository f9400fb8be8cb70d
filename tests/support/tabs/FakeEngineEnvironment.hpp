#pragma once

#include "support/StubEngineEnvironment.hpp"
#include "tabs/ContentBlockerService.hpp"

namespace quarn::test {

// The stub environment with a content blocker that has no rule store (so it
// never compiles a list): what a tab needs to make its web view.
class FakeEngineEnvironment : public StubEngineEnvironment {
public:
    ContentBlockerService contentBlocker{nullptr};

    ContentBlockerService& blocker() override { return contentBlocker; }
};

}  // namespace quarn::test
