// Quarn entry point. For now: one window with a web view, so the engine can be seen running.
#include "base/I18n.hpp"

#include <gtkmm.h>
#include <webkit/webkit.h>

namespace {

class BrowserWindow : public Gtk::ApplicationWindow {
public:
    BrowserWindow() {
        set_title("Quarn");
        set_default_size(1200, 800);
        webView_ = GTK_WIDGET(g_object_ref_sink(webkit_web_view_new()));
        gtk_widget_set_hexpand(webView_, TRUE);
        gtk_widget_set_vexpand(webView_, TRUE);
        set_child(*Glib::wrap(webView_));
        webkit_web_view_load_html(WEBKIT_WEB_VIEW(webView_),
                                  "<!doctype html><title>Quarn</title>"
                                  "<body style='font-family:sans-serif;display:grid;place-items:center;height:90vh'>"
                                  "<h1>Quarn</h1></body>",
                                  "about:blank");
    }
    ~BrowserWindow() override { g_object_unref(webView_); }

private:
    GtkWidget* webView_ = nullptr;
};

}  // namespace

int main(int argc, char* argv[]) {
    quarn::initI18n("/usr/share/locale");
    auto app = Gtk::Application::create("io.quarn.Browser", Gio::Application::Flags::HANDLES_OPEN);
    app->signal_activate().connect([&app] {
        auto* window = new BrowserWindow();
        app->add_window(*window);
        window->signal_hide().connect([window] { delete window; });
        window->present();
    });
    return app->run(argc, argv);
}
