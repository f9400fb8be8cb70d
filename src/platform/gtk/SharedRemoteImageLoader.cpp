#include "platform/gtk/SharedRemoteImageLoader.hpp"

#include "platform/gtk/GlibScheduler.hpp"
#include "platform/gtk/PixbufImageDecoder.hpp"

namespace quarn {

RemoteImageLoader& sharedRemoteImageLoader() {
    if (RemoteImageLoader* loader = RemoteImageLoader::shared()) return *loader;
    static GlibScheduler scheduler;
    RemoteImageLoader::setShared(std::make_shared<RemoteImageLoader>(scheduler, std::make_shared<PixbufImageDecoder>(PixbufImageDecoder::pictureLimits)));
    return *RemoteImageLoader::shared();
}

}  // namespace quarn
