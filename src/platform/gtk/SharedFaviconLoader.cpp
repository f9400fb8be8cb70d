#include "base/HttpClient.hpp"
#include "platform/gtk/GlibScheduler.hpp"
#include "platform/gtk/PixbufImageDecoder.hpp"
#include "tabs/FaviconLoader.hpp"

namespace quarn {

// The shared loader's parts live as long as the process; it is destroyed
// before them, aborting what is still running.
FaviconLoader& FaviconLoader::shared() {
    static GlibScheduler scheduler;
    static HttpClient http(scheduler);
    static PixbufImageDecoder decoder;
    static FaviconLoader loader(http, decoder);
    return loader;
}

}  // namespace quarn
