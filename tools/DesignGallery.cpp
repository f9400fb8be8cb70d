// quarn_design_gallery: shows every design-system component in light and dark.
#include "design/components/VeruGallery.hpp"
#include "design/components/VeruRoot.hpp"

#include <gtkmm.h>

int main(int argc, char* argv[]) {
    auto app = Gtk::Application::create("io.quarn.Browser.DesignGallery", Gio::Application::Flags::NON_UNIQUE);
    app->signal_activate().connect([&app] {
        auto* window = new Gtk::Window();
        window->set_title("Quarn design gallery");
        window->set_default_size(1440, 900);
        quarn::VeruRoot::install(*window);
        window->set_child(*Gtk::make_managed<quarn::VeruGallery>());
        app->add_window(*window);
        window->signal_hide().connect([window] { delete window; });
        window->present();
    });
    return app->run(argc, argv);
}
