#pragma once

#include <memory>
#include <string>

namespace quarn {

// The website data the engine keeps for one site (cookies, caches, storage…),
// named by the engine (usually the site's registrable domain).
struct WebsiteDataRecord {
    std::string displayName;
    // The engine's own record, handed back when the data is removed.
    std::shared_ptr<void> engineRecord;
};

}  // namespace quarn
