#pragma once

#include "tabs/PageDialogs.hpp"

#include <vector>

namespace quarn::test {

// Dialogs that wait for the test to answer them, in the order they were asked.
class FakePageDialogs : public PageDialogs {
public:
    struct ShownAlert {
        WindowHandle* window;
        Alert alert;
        std::function<void(Answer)> done;
    };
    struct ShownChooser {
        WindowHandle* window;
        FileRequest request;
        std::function<void(std::optional<std::vector<std::filesystem::path>>)> done;
    };
    std::vector<ShownAlert> alerts;
    std::vector<ShownChooser> choosers;

    void runAlert(WindowHandle& window, Alert alert, std::function<void(Answer)> done) override {
        alerts.push_back({&window, std::move(alert), std::move(done)});
    }
    void chooseFiles(WindowHandle& window, FileRequest request,
                     std::function<void(std::optional<std::vector<std::filesystem::path>>)> done) override {
        choosers.push_back({&window, std::move(request), std::move(done)});
    }

    // Presses a button of the newest alert (and forgets it); nothing dismisses it without one.
    void answer(std::optional<size_t> button, Answer fields = {}) {
        auto shown = std::move(alerts.back());
        alerts.pop_back();
        fields.button = button;
        shown.done(std::move(fields));
    }
};

}  // namespace quarn::test
