// quarn_design_gallery [foundation|components|content]: shows the design-system
// components of one page in light and dark.
#include "design/components/VeruGallery.hpp"
#include "design/components/VeruRoot.hpp"

#include <gtkmm.h>

#include <cstring>
#include <iostream>

// Without an argument the foundation page is shown. An unknown name ends with status 2 before any
// GTK object is created, and arguments after the first are ignored.
int main(int argc, char* argv[]) {
    using Page = quarn::VeruGallery::Page;
    Page page = Page::foundation;
    if (argc > 1) {
        if (std::strcmp(argv[1], "foundation") == 0) {
            page = Page::foundation;
        } else if (std::strcmp(argv[1], "components") == 0) {
            page = Page::components;
        } else if (std::strcmp(argv[1], "content") == 0) {
            page = Page::content;
        } else {
            std::cerr << "usage: quarn_design_gallery [foundation|components|content]\n";
            return 2;
        }
    }
    // NON_UNIQUE lets several galleries run side by side, for example one per page, instead of
    // handing over to a running instance.
    auto app = Gtk::Application::create("io.quarn.Browser.DesignGallery", Gio::Application::Flags::NON_UNIQUE);
    app->signal_activate().connect([&app, page] {
        auto* window = new Gtk::Window();
        window->set_title("Quarn design gallery");
        window->set_default_size(1440, 900);
        quarn::VeruRoot::install(*window);
        window->set_child(*Gtk::make_managed<quarn::VeruGallery>(page));
        app->add_window(*window);
        // The window is created with new, so it is deleted here when it is hidden; the managed
        // gallery goes with it.
        window->signal_hide().connect([window] { delete window; });
        window->present();
    });
    // Just the program name is passed on, because GApplication would otherwise take the page name
    // for a file to open.
    char* args[] = {argv[0], nullptr};
    return app->run(1, args);
}
