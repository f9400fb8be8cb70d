#pragma once

namespace quarn {

// A decoded picture held by the platform (a texture on GTK). Core code only
// sees its size; views draw it.
class Image {
public:
    virtual ~Image() = default;

    // Size in pixels of the decoded picture.
    virtual int pixelWidth() const = 0;
    virtual int pixelHeight() const = 0;

    // The size it is drawn at, in logical pixels; its pixel size unless set.
    int displayWidth() const { return displayWidth_ > 0 ? displayWidth_ : pixelWidth(); }
    int displayHeight() const { return displayHeight_ > 0 ? displayHeight_ : pixelHeight(); }
    void setDisplaySize(int width, int height) {
        displayWidth_ = width;
        displayHeight_ = height;
    }

private:
    int displayWidth_ = 0;
    int displayHeight_ = 0;
};

}  // namespace quarn
