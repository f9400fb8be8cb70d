#pragma once

#include "app/WebsiteDataStore.hpp"
#include "platform/gtk/GObjectPtr.hpp"

#include <webkit/webkit.h>

#include <memory>

namespace quarn {

// A profile's website data as one WebKit network session holds it: its cookie
// manager and website data manager. The session is what a profile's web views
// are created with.
class WebKitWebsiteDataStore : public WebsiteDataStore {
public:
    explicit WebKitWebsiteDataStore(GObjectPtr<WebKitNetworkSession> session);
    ~WebKitWebsiteDataStore() override;

    WebKitNetworkSession* networkSession() const { return session_.get(); }

    bool isPersistent() const override;
    void fetchRecords(std::function<void(std::vector<WebsiteDataRecord>)> completion) override;
    void removeRecords(std::vector<WebsiteDataRecord> records, std::function<void()> completion) override;
    void fetchCookies(std::function<void(std::vector<HTTPCookie>)> completion) override;
    void removeCookie(const HTTPCookie& cookie, std::function<void()> completion) override;
    void removeAll(std::function<void()> completion) override;
    void removeModifiedSince(Date since, std::function<void()> completion) override;

private:
    GObjectPtr<WebKitNetworkSession> session_;
    // Completions of engine calls still running check it, so none runs after the store is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quarn
