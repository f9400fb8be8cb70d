#pragma once

#include <string>

namespace quarn {

// A content-rule list compiled by the web engine, ready to be installed in
// user content controllers. Compared by identity.
class CompiledRuleList {
public:
    virtual ~CompiledRuleList() = default;
    virtual const std::string& identifier() const = 0;
};

}  // namespace quarn
