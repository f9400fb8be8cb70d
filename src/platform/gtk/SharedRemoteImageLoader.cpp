#include "platform/gtk/SharedRemoteImageLoader.hpp"

#include "platform/gtk/GlibScheduler.hpp"
#include "platform/gtk/PixbufImageDecoder.hpp"

namespace quarn {

RemoteImageLoader& sharedRemoteImageLoader() {
    static GlibScheduler scheduler;  // stateless; made first so that it outlives the loader
    if (RemoteImageLoader* loader = RemoteImageLoader::shared()) return *loader;
    RemoteImageLoader::setShared(std::make_shared<RemoteImageLoader>(scheduler, std::make_shared<PixbufImageDecoder>(PixbufImageDecoder::pictureLimits)));
    return *RemoteImageLoader::shared();
}

}  // namespace quarn
