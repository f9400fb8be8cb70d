#pragma once

#include "app/RemoteImageLoader.hpp"

namespace quarn {

// The process's remote image loader: the one set with RemoteImageLoader::setShared,
// else one made here on the GLib main loop with the gdk-pixbuf decoder and
// the limits of pictures.
RemoteImageLoader& sharedRemoteImageLoader();

}  // namespace quarn
