/*
 * Turns paths into file URIs and hands them to the desktop without waiting for the outcome.
 * Revealing runs through a chain of callbacks, first the session bus connection and then the file
 * manager call, and opens the parent folder when either step fails; opening goes straight to the
 * default application. A heap-allocated request carries both URIs along the chain, because reveal
 * has returned by the time the callbacks run.
 */
#include "platform/gtk/DesktopFileLauncher.hpp"

#include <gio/gio.h>

#include <string>

namespace quarn {

namespace {

void launchDefault(const std::string& uri) {
    g_app_info_launch_default_for_uri_async(
        uri.c_str(), nullptr, nullptr,
        [](GObject*, GAsyncResult* result, gpointer) {
            // With no error pointer passed, a failed launch is dropped silently.
            g_app_info_launch_default_for_uri_finish(result, nullptr);
        },
        nullptr);
}

std::string uriOf(const std::filesystem::path& file) {
    GFile* gfile = g_file_new_for_path(file.c_str());
    char* uri = g_file_get_uri(gfile);
    std::string text = uri ? uri : "";
    g_free(uri);
    g_object_unref(gfile);
    return text;
}

}  // namespace

void DesktopFileLauncher::reveal(const std::filesystem::path& file) {
    struct Request {
        std::string fileURI;
        std::string folderURI;
    };
    // Owned by the callbacks from here on: deleted at once when there is no bus, otherwise after
    // the file manager's reply.
    auto* request = new Request{uriOf(file), uriOf(file.parent_path())};
    g_bus_get(
        G_BUS_TYPE_SESSION, nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
            auto* request = static_cast<Request*>(data);
            GDBusConnection* bus = g_bus_get_finish(result, nullptr);
            if (!bus) {
                launchDefault(request->folderURI);
                delete request;
                return;
            }
            const char* uris[] = {request->fileURI.c_str(), nullptr};
            g_dbus_connection_call(
                bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
                "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                [](GObject* source, GAsyncResult* result, gpointer data) {
                    auto* request = static_cast<Request*>(data);
                    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
                    if (reply)
                        g_variant_unref(reply);
                    else
                        launchDefault(request->folderURI);
                    delete request;
                },
                request);
            // The pending call keeps its own reference to the connection, so this one can go
            // before the reply arrives.
            g_object_unref(bus);
        },
        request);
}

void DesktopFileLauncher::open(const std::filesystem::path& file) {
    launchDefault(uriOf(file));
}

}  // namespace quarn
