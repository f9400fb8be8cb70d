#pragma once

#include "tabs/ExternalAppLauncher.hpp"

#include <map>
#include <string>
#include <vector>

namespace quarn::test {

// Applications by scheme; records what it was asked to open.
class FakeExternalAppLauncher : public ExternalAppLauncher {
public:
    std::map<std::string, std::string> applications;  // scheme -> display name
    std::vector<std::string> opened;

    std::optional<std::string> applicationName(const Url& address) const override {
        auto it = applications.find(address.scheme());
        if (it == applications.end()) return std::nullopt;
        return it->second;
    }
    void open(const Url& address) override { opened.push_back(address.absoluteString()); }
};

}  // namespace quarn::test
