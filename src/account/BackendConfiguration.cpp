#include "account/BackendConfiguration.hpp"

#include "app/UserDefaults.hpp"

#include <stdexcept>

namespace quarn {

const BackendConfiguration& BackendConfiguration::builtInDefault() {
    static const BackendConfiguration configuration = [] {
        auto url = Url::parse(std::string("https://") + kDefaultHost);
        if (!url) throw std::logic_error("the built-in backend address does not parse");
        return BackendConfiguration{*url, kDefaultHost};
    }();
    return configuration;
}

BackendConfiguration loadBackendConfiguration(const UserDefaults& defaults) {
    const auto text = defaults.stringValue("QRNBackendURL");
    if (!text) return BackendConfiguration::builtInDefault();
    const auto url = Url::parse(*text);
    if (!url || url->host().empty()) return BackendConfiguration::builtInDefault();
    const auto relyingParty = defaults.stringValue("QRNRelyingParty");
    return BackendConfiguration{*url, relyingParty ? *relyingParty : BackendConfiguration::builtInDefault().relyingParty};
}

}  // namespace quarn
