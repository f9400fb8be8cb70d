/*
 * Assembles a trail node by node for layout tests and turns the ids in a layout's result back into
 * names a test can compare. Each node added goes to the end of `trail.nodes` and is indexed both
 * ways: `ids` finds parents by name, `names_` serves the lookups on results. Parents are resolved
 * at the moment of adding, so a parent has to be added before its children.
 */
#include "support/flow/FlowTrailBuilder.hpp"

namespace quarn::test {

Date FlowTrailBuilder::at(int minutes) {
    return Date(std::chrono::seconds(1'800'000'000)) + std::chrono::minutes(minutes);
}

Uuid FlowTrailBuilder::add(const std::string& name, const std::optional<std::string>& parent, int minutes,
                           const std::string& url, FlowNode::Kind kind) {
    FlowNode node;
    node.url = url.empty() ? "https://" + name + ".example/" : url;
    node.title = name;
    node.kind = kind;
    // Three cases: no parent leaves the node a root, a known name links to that node's id, and an
    // unknown name gets a random id. Adding a node of that name later doesn't repair the link.
    if (parent) node.parentID = ids.contains(*parent) ? ids.at(*parent) : Uuid::random();
    node.tabID = tab;
    node.visitedAt = at(minutes);
    trail.nodes.push_back(node);
    ids[name] = node.id;
    // Keeps the first name recorded for an id.
    names_.try_emplace(node.id, name);
    return node.id;
}

Uuid FlowTrailBuilder::addCopyOf(const std::string& sameAs, const std::optional<std::string>& parent, int minutes) {
    add(sameAs + "'", parent, minutes);
    // `add` has just put the copy at the back, so its id can be replaced there. The temporary name
    // then leaves `ids`, and `nameOf` answers "a" for both "a" and its copy, though the copy's
    // title stays "a'".
    trail.nodes.back().id = ids.at(sameAs);
    ids.erase(sameAs + "'");
    return ids.at(sameAs);
}

void FlowTrailBuilder::addChain(const std::string& prefix, int count, const std::optional<std::string>& parent,
                                int minutes) {
    // addChain("c", 3, "a", 5) adds c0 under a at minute 5, c1 under c0 at 6 and c2 under c1 at 7.
    std::optional<std::string> above = parent;
    for (int i = 0; i < count; ++i) {
        const std::string name = prefix + std::to_string(i);
        add(name, above, minutes + i);
        above = name;
    }
}

std::string FlowTrailBuilder::nameOf(const std::optional<Uuid>& id) const {
    if (!id) return "(none)";
    auto it = names_.find(*id);
    return it == names_.end() ? "(unknown)" : it->second;
}

std::vector<std::string> FlowTrailBuilder::names(const std::vector<FlowMap::Placed>& placed) const {
    std::vector<std::string> out;
    for (const auto& entry : placed) out.push_back(nameOf(entry.id()));
    return out;
}

std::vector<std::string> FlowTrailBuilder::names(const std::vector<FlowMap::Edge>& edges) const {
    std::vector<std::string> out;
    for (const auto& edge : edges) out.push_back(nameOf(edge.from) + ">" + nameOf(edge.to));
    return out;
}

}  // namespace quarn::test
