#pragma once

#include "tabs/CompiledRuleList.hpp"

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace quarn {

// Folder of the storage root where the compiled lists are kept.
inline constexpr std::string_view kContentRulesFolderName = "ContentRules";

// The web engine's store of compiled content-rule lists, kept on disk under
// their identifiers across launches. Completions run on the main thread, never
// from inside the call that started them.
class ContentRuleStore {
public:
    // The compiled list, or the engine's description of why it refused the document.
    using CompileResult = std::expected<std::shared_ptr<const CompiledRuleList>, std::string>;

    virtual ~ContentRuleStore() = default;

    // The list stored under `identifier` when there is one that reads; else
    // compiles the JSON rule document and stores it under `identifier`,
    // replacing what was there. An identifier names its document's content
    // (the same text, the same identifier), so a stored list is never stale.
    virtual void compile(const std::string& identifier, const std::string& documentText,
                         std::function<void(CompileResult)> completion) = 0;

    // Deletes the list stored under `identifier`; the completion tells whether it did.
    virtual void remove(const std::string& identifier, std::function<void(bool)> completion) = 0;
};

}  // namespace quarn
