#pragma once

#include "flow/FlowMap.hpp"
#include "flow/FlowTrail.hpp"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quarn::test {

// A trail of named nodes for layout tests: the node "a" has the address
// https://a.example/ unless told otherwise, its title is its name and it was
// visited `minutes` after a fixed moment.
class FlowTrailBuilder {
public:
    FlowTrail trail;
    std::map<std::string, Uuid> ids;

    static Date at(int minutes);

    // A node under `parent` (a name; an unknown name gives a parent id no node has).
    Uuid add(const std::string& name, const std::optional<std::string>& parent, int minutes,
             const std::string& url = "", FlowNode::Kind kind = FlowNode::Kind::page);
    // A node that takes the id of the node `sameAs`: damaged trails repeat ids.
    Uuid addCopyOf(const std::string& sameAs, const std::optional<std::string>& parent, int minutes);
    // `count` nodes "<prefix>0" … each the only child of the one before; the first under `parent`.
    void addChain(const std::string& prefix, int count, const std::optional<std::string>& parent, int minutes);

    std::string nameOf(const std::optional<Uuid>& id) const;
    std::vector<std::string> names(const std::vector<FlowMap::Placed>& placed) const;
    std::vector<std::string> names(const std::vector<FlowMap::Edge>& edges) const;  // "from>to"

    const Uuid tab = Uuid::random();

private:
    std::map<Uuid, std::string> names_;
};

}  // namespace quarn::test
