/*
 * Carries out a page's history, printing and snapshot commands on its WebKit view. printPDF and
 * snapshotPNG put the caller's completion into a heap request that travels through the engine as
 * callback data; the callback works on that request, not on the page, and sees to its release. The
 * print dialog reports nothing back to the caller: its response handler starts an operation that
 * is released once it has finished.
 */
#include "platform/webkit/WebKitWebPage.hpp"

#include <algorithm>

#include <unistd.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>

#include <string>

namespace quarn {

namespace {

// GTK's own name of its printer to a file, in the language GTK speaks.
const char* filePrinterName() { return g_dgettext("gtk40", "Print to File"); }

// One print-to-file request while WebKit prints; it keeps the operation alive.
struct PDFRequest {
    WebKitPrintOperation* operation = nullptr;
    std::string path;
    bool failed = false;
    std::function<void(std::optional<std::string>)> done;

    // Both handlers were connected with the request as data, so one call removes them and neither
    // can reach freed memory if the operation lives on. finishPDF empties path before it queues
    // the deletion, so the file is not unlinked twice.
    ~PDFRequest() {
        if (operation) {
            g_signal_handlers_disconnect_by_data(operation, this);
            g_object_unref(operation);
        }
        if (!path.empty()) g_unlink(path.c_str());
    }
};

// Ends a request whether WebKit has finished or no temporary file could be made. A set failed flag
// or an unreadable file gives an empty result; otherwise the bytes are copied by length, so zero
// bytes inside the PDF survive.
void finishPDF(PDFRequest* request) {
    std::optional<std::string> data;
    gchar* contents = nullptr;
    gsize length = 0;
    if (!request->failed && g_file_get_contents(request->path.c_str(), &contents, &length, nullptr))
        data = std::string(contents, length);
    g_free(contents);
    // GTK's file printer lists what it wrote among the recent files; a temporary file is none.
    if (gchar* uri = g_filename_to_uri(request->path.c_str(), nullptr, nullptr)) {
        gtk_recent_manager_remove_item(gtk_recent_manager_get_default(), uri, nullptr);
        g_free(uri);
    }
    // The bytes are read: the file is not wanted any more, even if the main loop ends before the request goes.
    if (!request->path.empty()) {
        g_unlink(request->path.c_str());
        request->path.clear();
    }
    // Moved into a local because the completion may run the main loop, and the idle call queued
    // below would then free the request while its function is still running.
    auto done = std::move(request->done);
    // The operation is released outside its own signal emission.
    g_idle_add_once([](gpointer p) { delete static_cast<PDFRequest*>(p); }, request);
    done(std::move(data));
}

struct PNGRequest {
    std::function<void(std::optional<std::string>)> done;
};

// Choices the printing side applies itself. Without a bit, the dialog offers that choice only
// where the printer's own backend handles it.
constexpr auto kPrintCapabilities = static_cast<GtkPrintCapabilities>(
    GTK_PRINT_CAPABILITY_PAGE_SET | GTK_PRINT_CAPABILITY_COPIES | GTK_PRINT_CAPABILITY_COLLATE |
    GTK_PRINT_CAPABILITY_REVERSE | GTK_PRINT_CAPABILITY_SCALE | GTK_PRINT_CAPABILITY_NUMBER_UP |
    GTK_PRINT_CAPABILITY_NUMBER_UP_LAYOUT);

// The view arrives with the reference taken in showPrintDialog, which is released here whatever
// the response. Settings and page setup are fetched before the dialog that supplies them is
// destroyed.
void onPrintDialogResponse(GtkDialog* dialog, int response, gpointer data) {
    auto* view = static_cast<WebKitWebView*>(data);
    if (response == GTK_RESPONSE_OK) {
        auto* unixDialog = GTK_PRINT_UNIX_DIALOG(dialog);
        GtkPrintSettings* settings = gtk_print_unix_dialog_get_settings(unixDialog);
        if (GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(unixDialog))
            gtk_print_settings_set_printer(settings, gtk_printer_get_name(printer));
        WebKitPrintOperation* operation = webkit_print_operation_new(view);
        webkit_print_operation_set_print_settings(operation, settings);
        webkit_print_operation_set_page_setup(operation, gtk_print_unix_dialog_get_page_setup(unixDialog));
        // The operation lives until it has finished.
        g_signal_connect(operation, "finished", G_CALLBACK(+[](WebKitPrintOperation* op, gpointer) {
                             g_idle_add_once([](gpointer p) { g_object_unref(p); }, op);
                         }),
                         nullptr);
        webkit_print_operation_print(operation);
        g_object_unref(settings);
    }
    gtk_window_destroy(GTK_WINDOW(dialog));
    g_object_unref(view);
}

}  // namespace

void WebKitWebPage::goBack() { webkit_web_view_go_back(view_.get()); }

void WebKitWebPage::goForward() { webkit_web_view_go_forward(view_.get()); }

namespace {

BackForwardItem historyItem(WebKitBackForwardListItem* item, int offset) {
    const char* title = webkit_back_forward_list_item_get_title(item);
    const char* uri = webkit_back_forward_list_item_get_uri(item);
    return {title ? title : "", uri ? uri : "", offset};
}

// The entries `step` (-1 or 1) away and further, nearest first.
std::vector<BackForwardItem> historyItems(WebKitBackForwardList* list, int step) {
    // Offset 0 is the current entry and is left out. With A B C D E and C current, step -1 gives B
    // at -1 and A at -2, then stops at -3, where the list has no entry.
    std::vector<BackForwardItem> items;
    for (int offset = step; WebKitBackForwardListItem* item = webkit_back_forward_list_get_nth_item(list, offset);
         offset += step)
        items.push_back(historyItem(item, offset));
    return items;
}

}  // namespace

std::vector<BackForwardItem> WebKitWebPage::backList() const {
    auto items = historyItems(history_.get(), -1);
    // Turns nearest first into oldest first: B, A becomes A, B. Each item keeps its offset, so it
    // still fits goToBackForwardItem.
    std::reverse(items.begin(), items.end());
    return items;
}

std::vector<BackForwardItem> WebKitWebPage::forwardList() const { return historyItems(history_.get(), 1); }

void WebKitWebPage::goToBackForwardItem(int offset) {
    // Offset 0 is the entry already shown, so it is not loaded again. Offsets count from the entry
    // that is current at this call; one beyond either end finds no item and does nothing.
    if (offset == 0) return;
    if (WebKitBackForwardListItem* item = webkit_back_forward_list_get_nth_item(history_.get(), offset))
        webkit_web_view_go_to_back_forward_list_item(view_.get(), item);
}

void WebKitWebPage::printPDF(std::function<void(std::optional<std::string>)> done) {
    auto* request = new PDFRequest{nullptr, {}, false, std::move(done)};
    gchar* path = nullptr;
    const int fd = g_file_open_tmp("quarn-page-XXXXXX.pdf", &path, nullptr);
    if (fd < 0) {
        // The failure is answered from an idle call, so done does not run before printPDF has
        // returned.
        request->failed = true;
        g_idle_add_once([](gpointer p) { finishPDF(static_cast<PDFRequest*>(p)); }, request);
        return;
    }
    // Only the name is needed from here on: GTK's printer writes to the file through its URI, not
    // through this descriptor.
    close(fd);
    request->path = path;
    gchar* uri = g_filename_to_uri(path, nullptr, nullptr);
    g_free(path);

    GtkPrintSettings* settings = gtk_print_settings_new();
    gtk_print_settings_set_printer(settings, filePrinterName());
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
    g_free(uri);

    request->operation = webkit_print_operation_new(view_.get());
    webkit_print_operation_set_print_settings(request->operation, settings);
    g_object_unref(settings);
    // "failed" comes before "finished".
    g_signal_connect(request->operation, "failed", G_CALLBACK(+[](WebKitPrintOperation*, GError*, gpointer data) {
                         // Only notes the failure. The finished handler answers for both outcomes,
                         // so done runs once.
                         static_cast<PDFRequest*>(data)->failed = true;
                     }),
                     request);
    g_signal_connect(request->operation, "finished", G_CALLBACK(+[](WebKitPrintOperation*, gpointer data) {
                         finishPDF(static_cast<PDFRequest*>(data));
                     }),
                     request);
    webkit_print_operation_print(request->operation);
}

// Captures the visible region, not the whole document. A failed or cancelled snapshot gives no
// texture, and done is then called with an empty result, as it is when encoding yields no bytes.
void WebKitWebPage::snapshotPNG(std::function<void(std::optional<std::string>)> done) {
    webkit_web_view_get_snapshot(
        view_.get(), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, cancellable_.get(),
        [](GObject* object, GAsyncResult* result, gpointer data) {
            std::unique_ptr<PNGRequest> request(static_cast<PNGRequest*>(data));
            GError* error = nullptr;
            GdkTexture* texture = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(object), result, &error);
            if (error) g_error_free(error);
            std::optional<std::string> png;
            if (texture) {
                if (GBytes* bytes = gdk_texture_save_to_png_bytes(texture)) {
                    gsize size = 0;
                    const auto* start = static_cast<const char*>(g_bytes_get_data(bytes, &size));
                    if (start && size > 0) png = std::string(start, size);
                    g_bytes_unref(bytes);
                }
                g_object_unref(texture);
            }
            request->done(std::move(png));
        },
        new PNGRequest{std::move(done)});
}

void WebKitWebPage::showPrintDialog() {
    GtkRoot* root = gtk_widget_get_root(widget());
    GtkWindow* parent = root && GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
    GtkWidget* dialog = gtk_print_unix_dialog_new(nullptr, parent);
    auto* unixDialog = GTK_PRINT_UNIX_DIALOG(dialog);
    gtk_print_unix_dialog_set_manual_capabilities(unixDialog, kPrintCapabilities);
    gtk_print_unix_dialog_set_embed_page_setup(unixDialog, TRUE);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    // The dialog can outlast the page, so the handler gets its own reference to the view.
    g_signal_connect(dialog, "response", G_CALLBACK(onPrintDialogResponse), g_object_ref(view_.get()));
    gtk_window_present(GTK_WINDOW(dialog));
}

}  // namespace quarn
