#pragma once

#include <memory>
#include <string>
#include <vector>

namespace quarn {

// A content-rule list compiled by the web engine, ready to be installed in
// user content controllers. Compared by identity.
class CompiledRuleList {
public:
    virtual ~CompiledRuleList() = default;
    virtual const std::string& identifier() const = 0;
};

// One rule document as the engine compiled it: a single list, or for a large
// document the lists of its parts, which together hold its rules and are
// installed together.
struct CompiledRules {
    std::string identifier;  // the whole document's
    std::vector<std::shared_ptr<const CompiledRuleList>> lists;
};

}  // namespace quarn
