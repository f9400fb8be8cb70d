#pragma once

#include <functional>
#include <optional>
#include <string>

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GDBusMethodInvocation GDBusMethodInvocation;
typedef struct _GVariant GVariant;

namespace quarn {

// The system intents as a D-Bus interface on the application's object:
// OpenAddress(s), SearchWeb(s) and NewPrivateWindow(). A handler answers an
// error text to fail the call (as the D-Bus error kErrorName), or nothing.
// Calls arrive on the main thread. Unregistered when destroyed.
class IntentService {
public:
    static constexpr const char* kInterfaceName = "io.quarn.Browser.Intents";
    static constexpr const char* kErrorName = "io.quarn.Browser.Intents.Error.InvalidAddress";

    struct Handlers {
        std::function<std::optional<std::string>(const std::string& address)> openAddress;
        std::function<std::optional<std::string>(const std::string& query)> searchWeb;
        std::function<void()> newPrivateWindow;
    };

    // Nothing is registered when the interface cannot be exported (isRegistered tells).
    IntentService(GDBusConnection* connection, const std::string& objectPath, Handlers handlers);
    ~IntentService();

    IntentService(const IntentService&) = delete;
    IntentService& operator=(const IntentService&) = delete;

    bool isRegistered() const { return registration_ != 0; }

private:
    static void handleCall(GDBusConnection*, const char* sender, const char* path, const char* interface,
                           const char* method, GVariant* parameters, GDBusMethodInvocation* invocation, void* data);

    GDBusConnection* connection_ = nullptr;
    unsigned registration_ = 0;
    Handlers handlers_;
};

}  // namespace quarn
