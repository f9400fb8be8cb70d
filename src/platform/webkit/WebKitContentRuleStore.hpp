/*
 * Declares the owner of one WebKit filter store, whose compile and remove operations answer later
 * through callbacks.
 */
#pragma once

#include "tabs/ContentRuleStore.hpp"

#include <webkit/webkit.h>

#include <filesystem>
#include <memory>

namespace quarn {

// ContentRuleStore on WebKitUserContentFilterStore, in one folder of its own.
class WebKitContentRuleStore final : public ContentRuleStore {
public:
    // Null when the folder cannot be created.
    static std::shared_ptr<WebKitContentRuleStore> create(const std::filesystem::path& folder);
    ~WebKitContentRuleStore() override;

    // The store pointer is a counted reference released by the destructor, so a copied object
    // would release it a second time.
    WebKitContentRuleStore(const WebKitContentRuleStore&) = delete;
    WebKitContentRuleStore& operator=(const WebKitContentRuleStore&) = delete;

    void compile(const std::string& identifier, const std::string& documentText,
                 std::function<void(CompileResult)> completion) override;
    void remove(const std::string& identifier, std::function<void(bool)> completion) override;

private:
    // Takes over the caller's reference. Being private, it leaves create as the way in, so the
    // folder exists before the store is opened.
    explicit WebKitContentRuleStore(WebKitUserContentFilterStore* store) : store_(store) {}
    WebKitUserContentFilterStore* store_;
};

}  // namespace quarn
