#pragma once

#include "base/Point.hpp"
#include "canvas/CanvasSurfaceTransform.hpp"

#include <gtk/gtk.h>

#include <cmath>
#include <cstddef>
#include <map>
#include <vector>

namespace quarn {

// The connections of the board surface. The software renderer paints every cairo
// drawing through a fresh image on each frame, and the curves' long strokes cost
// far more than their few pixels, so the layer keeps what it drew in tiles fixed
// to the canvas. A pan by whole pixels only moves them: it strokes the tiles that
// come into view and copies no pixel. A change of scale, of the position between
// pixels or of many curves draws the tiles anew. Curves that keep changing alone (a
// dragged card's) are left out of the tiles and drawn over them on each frame.
// While a zoom runs, a picture of the surface is shown scaled over the frames
// (within twice either way): on the zoom's first frame the kept tiles make it, or
// the curves are stroked into it when they cannot; only what a zoom out uncovers
// around it is stroked on those frames. Meanwhile the picture the zoom will need next
// (twice that scale on a zoom in, a half or less on a zoom out, about the point the
// zoom keeps still) is stroked a share of the curves a frame, spread evenly over the
// frames until it is due, so that no frame strokes them all and a zoom out soon shows
// a picture covering the surface with nothing around it.
class CanvasConnectionLayer {
public:
    // A connection's ends on the canvas: the centres of its two cards.
    struct Curve {
        Point from;
        Point to;
        bool operator==(const Curve&) const = default;
    };

    CanvasConnectionLayer() = default;
    ~CanvasConnectionLayer();
    CanvasConnectionLayer(const CanvasConnectionLayer&) = delete;
    CanvasConnectionLayer& operator=(const CanvasConnectionLayer&) = delete;

    // The scales a zoom stays within: no picture is prepared past them.
    void setScaleLimits(double smallest, double largest) {
        smallest_ = smallest;
        largest_ = largest;
    }

    // Appends the curves as seen through `t`; returns how many of them meet the surface.
    // scaleFactor is the surface's pixels per point.
    size_t snapshot(GtkSnapshot* snapshot, const std::vector<Curve>& curves, const CanvasSurfaceTransform& t,
                    int scaleFactor);

    // The look the layer keeps: each curve meeting the surface stroked in turn with cairo,
    // in surface points. Returns how many were stroked. Trimmed (as a zoom's pictures
    // are), only the pieces of a curve near the surface are stroked.
    static size_t draw(cairo_t* cr, const std::vector<Curve>& curves, const CanvasSurfaceTransform& t,
                       bool trimmed = false);

    // How many times the kept tiles were all dropped and drawn anew, and how many
    // tiles were stroked in all (tests).
    size_t fullDraws() const { return fullDraws_; }
    size_t tilesDrawn() const { return tilesDrawn_; }
    // How many zoom frames stroked their picture anew, and how many showed a kept one scaled (tests).
    size_t zoomPictures() const { return zoomPictures_; }
    size_t zoomPicturesScaled() const { return zoomPicturesScaled_; }
    // How many zoom frames took the picture stroked over the frames before, how many
    // curves were stroked into such pictures in all, and how many zoom frames stroked
    // strips around a picture not covering the surface (tests).
    size_t zoomPicturesPrepared() const { return zoomPicturesPrepared_; }
    size_t preparedStrokes() const { return preparedStrokes_; }
    size_t stripFrames() const { return stripFrames_; }
    // How many curves the picture being prepared holds (tests).
    size_t preparingCurves() const { return nextCurves_.size(); }
    // How many zooms began with a picture made of the kept tiles (tests).
    size_t zoomPicturesFromTiles() const { return zoomPicturesFromTiles_; }

private:
    struct Tile {
        cairo_surface_t* image = nullptr;  // none when no curve shows in it
    };
    // A tile's place: its column and row on the plane of device pixels whose origin
    // is the canvas origin's pixel.
    struct Key {
        int column, row;
        bool operator<(const Key& o) const { return row != o.row ? row < o.row : column < o.column; }
    };

    void drawBlock(int c0, int c1, int r0, int r1, const std::vector<Curve>& curves, const CanvasSurfaceTransform& t);
    void dropTiles();
    void pictureFromTiles(const std::vector<Curve>& curves);
    void dropZoomPicture();
    void keepZoomPicture(const CanvasSurfaceTransform& t, int scaleFactor, const std::vector<Curve>& curves);
    void snapshotZoom(GtkSnapshot* snapshot, const std::vector<Curve>& curves, const CanvasSurfaceTransform& t,
                      int scaleFactor);
    void prepareNext(const std::vector<Curve>& curves, const CanvasSurfaceTransform& t);
    void strokeNext(size_t end);
    void dropNextPicture();

    double scale_ = 0;
    int scaleFactor_ = 1;
    double phaseX_ = -1, phaseY_ = -1;  // where the canvas origin falls within its pixel
    double baseX_ = 0, baseY_ = 0;      // the pixel the canvas origin falls in
    std::vector<Curve> drawn_;          // every curve as the tiles hold it
    std::vector<bool> live_;            // curves drawn over the tiles instead
    std::map<Key, Tile> tiles_;
    size_t fullDraws_ = 0;
    size_t tilesDrawn_ = 0;
    // The picture a zoom shows scaled: every curve seen through zoomFrom_, in device pixels.
    cairo_surface_t* zoomPicture_ = nullptr;
    CanvasSurfaceTransform zoomFrom_;
    int zoomFactor_ = 1;
    std::vector<Curve> zoomCurves_;
    size_t zoomPictures_ = 0;
    size_t zoomPicturesScaled_ = 0;
    size_t zoomPicturesPrepared_ = 0;
    size_t preparedStrokes_ = 0;
    size_t stripFrames_ = 0;
    size_t zoomPicturesFromTiles_ = 0;
    // The picture the zoom needs next, seen through nextFrom_, of the curves meeting it;
    // the first nextDone_ of them are stroked.
    cairo_surface_t* nextPicture_ = nullptr;
    CanvasSurfaceTransform nextFrom_;
    std::vector<Curve> nextCurves_;
    cairo_surface_t* spare_ = nullptr;  // the picture shown before the prepared one took over
    size_t nextDone_ = 0;
    double nextDue_ = 0;
    double smallest_ = 0;
    double largest_ = INFINITY;  // the scale at which the next picture is to take over
    // The previous frame's view: with this one it tells the zoom's way and the point it keeps still.
    CanvasSurfaceTransform previous_;
};

}  // namespace quarn
