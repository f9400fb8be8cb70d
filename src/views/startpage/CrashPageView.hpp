#pragma once

#include "design/components/VeruBin.hpp"

#include <sigc++/connection.h>

#include <memory>
#include <string>

namespace quarn {

class BrowserTab;
class StateView;

// Stands in for a page whose web content process ended, with a reload. The
// message follows the tab's crash count while shown: a tab that keeps
// crashing gets the longer explanation.
class CrashPageView : public VeruBin {
public:
    static constexpr int crashCountForLongMessage = 3;

    explicit CrashPageView(std::shared_ptr<BrowserTab> tab);
    ~CrashPageView() override;

    // The message for a number of crashes of one tab.
    static std::string message(int crashCount);

    // "Reload Page": the tab's ordinary reload, never one from the origin.
    void reload();

    StateView& stateView() { return *state_; }
    // Whether the long message is shown.
    bool showsLongMessage() const { return long_; }

private:
    void update();

    std::weak_ptr<BrowserTab> tab_;
    StateView* state_ = nullptr;
    bool long_ = false;
    sigc::connection countConnection_;
};

}  // namespace quarn
