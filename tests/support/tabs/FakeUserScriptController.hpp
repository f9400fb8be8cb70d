/*
 * Keeps a page's user scripts in a plain vector, where tests can read what is installed, and logs
 * each change by kind. Without a log it works the same but writes no calls.
 */
#pragma once

#include "tabs/UserScriptController.hpp"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quarn::test {

// Keeps what was installed, in order; calls are also written to `log`.
class FakeUserScriptController : public UserScriptController {
public:
    explicit FakeUserScriptController(std::shared_ptr<std::vector<std::string>> log = nullptr) : log_(std::move(log)) {}

    std::vector<PageScript> scripts;

    std::vector<PageScript> userScripts() const override { return scripts; }
    void addUserScript(const PageScript& script) override {
        record(std::string("script ") + (script.world == PageScript::World::internal ? "internal" : "user"));
        scripts.push_back(script);
    }
    void removeAllUserScripts() override {
        record("scripts removeAll");
        scripts.clear();
    }
    void removeUserScripts(size_t from) override {
        record("scripts removeFrom " + std::to_string(from));
        // The check keeps this from growing the list, as resize would append default scripts. With
        // three scripts, from 1 leaves the first, and from 3 or more leaves all.
        if (from < scripts.size()) scripts.resize(from);
    }

private:
    void record(std::string call) {
        if (log_) log_->push_back(std::move(call));
    }
    std::shared_ptr<std::vector<std::string>> log_;
};

}  // namespace quarn::test
