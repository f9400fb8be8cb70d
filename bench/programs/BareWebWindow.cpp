// The reference of the memory benchmark: the least a gtkmm program needs to show
// one page in a WebKit view, in a window of the browser's default size, with
// the toolkit's and the engine's defaults. Not part of the product.
//
//   BareWebWindow <address> [--no-hardware-acceleration]
//
// With --no-hardware-acceleration the view never composites on the GPU, as
// the browser's views do on a machine without a render node.

#include <gtkmm/application.h>
#include <gtkmm/applicationwindow.h>
#include <webkit/webkit.h>

#include <string>
#include <string_view>

int main(int argc, char* argv[]) {
    if (argc < 2) return 2;
    const std::string address = argv[1];
    bool accelerated = true;
    for (int i = 2; i < argc; ++i)
        if (std::string_view(argv[i]) == "--no-hardware-acceleration") accelerated = false;

    auto app = Gtk::Application::create("io.quarn.bench.BareWebWindow", Gio::Application::Flags::NON_UNIQUE);
    Gtk::ApplicationWindow* window = nullptr;
    app->signal_activate().connect([&] {
        window = new Gtk::ApplicationWindow();
        window->set_default_size(1320, 860);
        auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
        if (!accelerated)
            webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                             WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
        gtk_window_set_child(GTK_WINDOW(window->gobj()), GTK_WIDGET(view));
        webkit_web_view_load_uri(view, address.c_str());
        app->add_window(*window);
        window->present();
    });
    // Only the address goes to GTK's own option parsing.
    char* arguments[] = {argv[0], nullptr};
    const int status = app->run(1, arguments);
    delete window;
    return status;
}
