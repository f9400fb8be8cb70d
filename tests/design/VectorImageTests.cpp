/*
 * Tests the SVG reader from the inside out: path data alone, then whole documents with paint and
 * gradients, then the refusals, and last the real symbol files. Parsed paths are compared as short
 * text where the segments are known exactly, and by their distance from a circle where curves only
 * approximate an arc. Parsing returns either a result or an error text, so each test checks for a
 * result before it looks inside. The refusals matter as much as the successes: an unsupported
 * feature has to produce an error, not a drawing that is quietly wrong.
 */
#include "design/VectorImage.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace quarn {
namespace {

using Kind = VectorImage::Segment::Kind;
using Point = VectorImage::Point;

// The path as text, one letter and the end point (and control points) per segment,
// numbers rounded to hundredths: "M0,0 L1,0 C..., Z".
std::string describe(const VectorImage::Path& path) {
    // Rounding hides floating-point noise from the quadratic and arc arithmetic, and the stream
    // drops trailing zeros, so 4.0000001 prints as 4.
    auto num = [](double v) {
        std::ostringstream out;
        out << std::round(v * 100) / 100;
        return out.str();
    };
    auto pt = [&](Point p) { return num(p.x) + "," + num(p.y); };
    std::string text;
    for (const auto& s : path) {
        if (!text.empty()) text += ' ';
        // A move or line keeps its end in points[0]; a curve keeps its two controls first and its
        // end in points[2]. A close has no point to print.
        switch (s.kind) {
            case Kind::move: text += "M" + pt(s.points[0]); break;
            case Kind::line: text += "L" + pt(s.points[0]); break;
            case Kind::curve: text += "C" + pt(s.points[0]) + " " + pt(s.points[1]) + " " + pt(s.points[2]); break;
            case Kind::close: text += "Z"; break;
        }
    }
    return text;
}

// Evaluates a cubic Bézier in its Bernstein form. A segment does not hold its own start, so the
// caller passes it as p0: t = 0 gives p0, t = 1 gives points[2], and t = 0.5 weighs the four
// points 1/8, 3/8, 3/8 and 1/8.
Point bezierAt(Point p0, const VectorImage::Segment& c, double t) {
    const double u = 1 - t;
    auto mix = [&](double a, double b, double cc, double d) {
        return u * u * u * a + 3 * u * u * t * b + 3 * u * t * t * cc + t * t * t * d;
    };
    return {mix(p0.x, c.points[0].x, c.points[1].x, c.points[2].x), mix(p0.y, c.points[0].y, c.points[1].y, c.points[2].y)};
}

// The largest distance from (cx, cy) minus r over the curves of `path`, sampled.
double worstRadiusError(const VectorImage::Path& path, double cx, double cy, double r) {
    double worst = 0;
    // The end of the previous segment, which is where the next curve starts. Paths given here must
    // have a move or a line before their first curve to set it.
    Point at;
    for (const auto& s : path) {
        if (s.kind == Kind::curve) {
            // Nine samples per curve. Eighths are exact in binary, so the last one falls on t = 1
            // itself.
            for (double t = 0; t <= 1.0001; t += 0.125) {
                const Point p = bezierAt(at, s, t);
                worst = std::max(worst, std::abs(std::hypot(p.x - cx, p.y - cy) - r));
            }
            at = s.points[2];
        } else if (s.kind != Kind::close) {
            // A close leaves the point as it was, although drawing resumes at the outline's start.
            // That suffices because the parser puts a move after a close when drawing goes on.
            at = s.points[0];
        }
    }
    return worst;
}

TEST(VectorImagePathData, CommandsBecomeMovesLinesCurvesAndCloses) {
    struct Case {
        const char* data;
        const char* expected;
    };
    // Worked case for "Q3 3 6 0 T12 0": two thirds of the way from (0,0) to (3,3) is (2,2), and
    // from (6,0) to (3,3) is (4,2). T mirrors (3,3) about (6,0) to (9,-3), which gives (8,-2) and
    // (10,-2) in the same way. For "S3 4 4 4" the old control (2,1) mirrored about (2,2) gives
    // (2,3).
    const Case cases[] = {
        {"M1 2 L3 4 H5 V6 Z", "M1,2 L3,4 L5,4 L5,6 Z"},
        {"m1 2 l3 4 h5 v6 z", "M1,2 L4,6 L9,6 L9,12 Z"},
        // More pairs after a move are lines, relative after a relative move.
        {"M0 0 1 0 1 1", "M0,0 L1,0 L1,1"},
        {"m1 1 2 0 0 2", "M1,1 L3,1 L3,3"},
        // Commas, signs, exponents and numbers running together.
        {"M1,2L-3-4l.5.5h1e1", "M1,2 L-3,-4 L-2.5,-3.5 L7.5,-3.5"},
        {"M+1 +2", "M1,2"},
        {"M0 0 C1 0 2 1 2 2 S3 4 4 4", "M0,0 C1,0 2,1 2,2 C2,3 3,4 4,4"},
        // A smooth curve after no curve takes the current point as its first control.
        {"M0 0 S1 1 2 0", "M0,0 C0,0 1,1 2,0"},
        {"M0 0 c1 0 2 1 2 2 s1 2 2 2", "M0,0 C1,0 2,1 2,2 C2,3 3,4 4,4"},
        // Quadratics as cubics: controls two thirds of the way to the quadratic control.
        {"M0 0 Q3 3 6 0", "M0,0 C2,2 4,2 6,0"},
        {"M0 0 Q3 3 6 0 T12 0", "M0,0 C2,2 4,2 6,0 C8,-2 10,-2 12,0"},
        {"M0 0 q3 3 6 0 t6 0", "M0,0 C2,2 4,2 6,0 C8,-2 10,-2 12,0"},
        {"M0 0 T6 0", "M0,0 C0,0 2,0 6,0"},
        // After a close, drawing goes on from the start of the closed outline.
        {"M1 1 L2 1 Z L1 2", "M1,1 L2,1 Z M1,1 L1,2"},
        {"M1 1 l1 0 z l0 1", "M1,1 L2,1 Z M1,1 L1,2"},
        // Arcs that cannot be ellipses: a zero radius draws a line, a zero length nothing.
        {"M0 0 A0 5 0 0 1 4 0", "M0,0 L4,0"},
        {"M1 1 A5 5 0 0 1 1 1", "M1,1"},
        {"", ""},
        {"  \n", ""},
    };
    for (const auto& c : cases) {
        const auto path = VectorImage::parsePathData(c.data);
        ASSERT_TRUE(path.has_value()) << c.data << ": " << path.error();
        EXPECT_EQ(describe(*path), c.expected) << c.data;
    }
}

TEST(VectorImagePathData, ArcsFollowTheirEllipse) {
    struct Case {
        const char* data;
        double cx, cy, r;
        int curves;
        Point end;
    };
    // The expected number of curves is one for each quarter turn: a half circle takes 2, the large
    // arc of 270 degrees takes 3. A radius of 1 cannot span a chord of 10, so it grows to 5. In
    // "0110" the two flags are single digits, 0 and 1, and the number 10 follows.
    const Case cases[] = {
        // Half circles each way round: flags choose the side.
        {"M0 0 A5 5 0 0 1 10 0", 5, 0, 5, 2, {10, 0}},
        {"M0 0 A5 5 0 0 0 10 0", 5, 0, 5, 2, {10, 0}},
        // A quarter, the small arc; and the large arc between the same points.
        {"M10 0 A10 10 0 0 1 0 10", 0, 0, 10, 1, {0, 10}},
        {"M10 0 A10 10 0 1 0 0 10", 0, 0, 10, 3, {0, 10}},
        // Radii too small to reach are grown to just reach.
        {"M0 0 A1 1 0 0 1 10 0", 5, 0, 5, 2, {10, 0}},
        // Relative, and flags written against the next number.
        {"M2 0 a1 1 0 0110 0", 7, 0, 5, 2, {12, 0}},
        {"M2 0 a5,5,0,1,1,10,0", 7, 0, 5, 2, {12, 0}},
    };
    for (const auto& c : cases) {
        const auto path = VectorImage::parsePathData(c.data);
        ASSERT_TRUE(path.has_value()) << c.data << ": " << path.error();
        // The extra segment is the opening move.
        ASSERT_EQ(static_cast<int>(path->size()), 1 + c.curves) << c.data << ": " << describe(*path);
        // The end is compared for equality, not within a tolerance, so that the next segment
        // starts where the data says and no gap builds up.
        EXPECT_EQ(path->back().points[2], c.end) << c.data;
        EXPECT_LT(worstRadiusError(*path, c.cx, c.cy, c.r), 0.01 * c.r) << c.data << ": " << describe(*path);
    }
    // The sweep flag picks the half above or below the chord (y grows downward).
    const auto clockwise = VectorImage::parsePathData("M0 0 A5 5 0 0 1 10 0");
    const auto counter = VectorImage::parsePathData("M0 0 A5 5 0 0 0 10 0");
    // Segment 1 is the first of the two quarter curves, so its end is the arc's midpoint: (5,-5)
    // one way round, (5,5) the other.
    EXPECT_NEAR((*clockwise)[1].points[2].y, -5, 1e-9);
    EXPECT_NEAR((*counter)[1].points[2].y, 5, 1e-9);
}

TEST(VectorImagePathData, BadDataIsRefusedWithItsPlace) {
    struct Case {
        const char* data;
        const char* mention;
    };
    // An arc flag may only be 0 or 1, so a 2 is refused. Numbers repeat the previous command, but
    // a close takes none, so they cannot follow it. 1e999 does not fit a double and counts as a
    // missing number instead of becoming infinity.
    const Case cases[] = {
        {"10 10", "begins without a command"},
        {"L1 1", "must begin with a move"},
        {"M1", "lacks a number"},
        {"M1 1 L2", "lacks a number"},
        {"M1 1 C1 1 2 2", "lacks a number"},
        {"M0 0 A5 5 0 2 1 10 0", "lacks a flag"},
        {"M0 0 A5 5 0 1", "lacks a flag"},
        {"M0 0 X1 1", "unknown path command 'X'"},
        {"M0 0 Z 1 1", "a number follows a close"},
        {"M0 0 L1 1 #", "unexpected '#'"},
        {"M0 0 L1e999 0", "lacks a number"},
    };
    for (const auto& c : cases) {
        const auto path = VectorImage::parsePathData(c.data);
        ASSERT_FALSE(path.has_value()) << c.data;
        EXPECT_NE(path.error().find(c.mention), std::string::npos) << c.data << ": " << path.error();
        // Whatever the fault, the message must also say where in the data it was found.
        EXPECT_NE(path.error().find("at offset"), std::string::npos) << c.data << ": " << path.error();
    }
}

TEST(VectorImage, ReadsShapesWithTheirPaint) {
    // One element of each supported shape, each leaving out different attributes so that the
    // defaults show as well. Shapes keep document order, which the indices below rely on.
    const auto image = VectorImage::parse(
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="1 2 16 8">)"
        R"(<line x1="2" y1="5" x2="14" y2="5" stroke="#000" stroke-width="1.5" stroke-linecap="round"/>)"
        R"(<polyline points="11,2 14,5 11,8" stroke="#fff" stroke-linejoin="round" fill="none"/>)"
        R"(<polygon points="1,3 7,4 7,14" stroke="#102030" stroke-linejoin="bevel" fill="none"/>)"
        R"(<circle cx="8" cy="8" r="2"/>)"
        R"(<ellipse cx="4" cy="9" rx="3" ry="2" fill="none" stroke="black"/>)"
        R"(<path d="M0 0 L4 0 L4 4 Z" fill-rule="evenodd"/>)"
        R"(</svg>)");
    ASSERT_TRUE(image.has_value()) << image.error();
    EXPECT_EQ(image->viewX, 1);
    EXPECT_EQ(image->viewY, 2);
    EXPECT_EQ(image->viewWidth, 16);
    // The viewBox height, not the height attribute of 16, so the viewBox wins when both are given.
    EXPECT_EQ(image->viewHeight, 8);
    ASSERT_EQ(image->shapes.size(), 6u);
    using Paint = VectorImage::Paint;

    const auto& line = image->shapes[0];
    EXPECT_EQ(describe(line.path), "M2,5 L14,5");
    EXPECT_EQ(line.stroke.kind, Paint::Kind::color);
    EXPECT_EQ(line.stroke.color, (Rgba{0, 0, 0, 1}));
    EXPECT_EQ(line.strokeWidth, 1.5);
    EXPECT_EQ(line.lineCap, VectorImage::LineCap::round);
    EXPECT_EQ(line.lineJoin, VectorImage::LineJoin::miter);
    EXPECT_EQ(line.fill.kind, Paint::Kind::color) << "fill is black unless told otherwise";

    const auto& polyline = image->shapes[1];
    EXPECT_EQ(describe(polyline.path), "M11,2 L14,5 L11,8");
    EXPECT_EQ(polyline.fill.kind, Paint::Kind::none);
    // The three-digit form doubles each digit, so #fff is full white.
    EXPECT_EQ(polyline.stroke.color, (Rgba{1, 1, 1, 1}));
    EXPECT_EQ(polyline.strokeWidth, 1) << "the default width";
    EXPECT_EQ(polyline.lineCap, VectorImage::LineCap::butt);
    EXPECT_EQ(polyline.lineJoin, VectorImage::LineJoin::round);

    const auto& polygon = image->shapes[2];
    // The closing Z is what sets a polygon apart from a polyline, which stays open.
    EXPECT_EQ(describe(polygon.path), "M1,3 L7,4 L7,14 Z");
    EXPECT_NEAR(polygon.stroke.color.red, 0x10 / 255.0, 1e-12);
    EXPECT_NEAR(polygon.stroke.color.blue, 0x30 / 255.0, 1e-12);
    EXPECT_EQ(polygon.lineJoin, VectorImage::LineJoin::bevel);

    const auto& circle = image->shapes[3];
    EXPECT_EQ(circle.stroke.kind, Paint::Kind::none) << "no stroke unless told";
    // The outline starts at the rightmost point, cx + r = 8 + 2.
    EXPECT_EQ(circle.path.front().points[0], (Point{10, 8}));
    EXPECT_EQ(circle.path.back().kind, Kind::close);
    EXPECT_LT(worstRadiusError(circle.path, 8, 8, 2), 0.01);

    const auto& ellipse = image->shapes[4];
    EXPECT_EQ(ellipse.path.front().points[0], (Point{7, 9}));
    for (const auto& s : ellipse.path) {
        if (s.kind != Kind::curve) continue;
        const Point p = s.points[2];
        // worstRadiusError only knows circles, so the curve ends are put into the ellipse equation
        // instead, with centre (4,9) and radii 3 and 2. Only the ends are checked, since they lie
        // on the outline exactly while the points between are approximated.
        EXPECT_NEAR(std::pow((p.x - 4) / 3, 2) + std::pow((p.y - 9) / 2, 2), 1, 1e-9);
    }

    EXPECT_EQ(image->shapes[5].fillRule, VectorImage::FillRule::evenOdd);
    EXPECT_EQ(image->shapes[4].fillRule, VectorImage::FillRule::nonZero);
}

// Prologs, comments, text and character references read as XML does.
TEST(VectorImage, ReadsTheXmlAroundTheDrawing) {
    // Starts with a UTF-8 byte order mark, which must not hide the root element. Both character
    // references spell the digit 8, one in decimal (56) and one in hexadecimal (38), so the circle
    // is centred on (8,8).
    const auto image = VectorImage::parse(
        "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- a symbol -->\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:x=\"urn:x\" viewBox = '0 0 16 16' >\n"
        "  <title>Dot &amp; line</title><?editor keep?>\n"
        "  <circle cx=\"&#56;\" cy='&#x38;' r=\"2\" />\n"
        "  <!-- <rect/> is not drawn -->\n"
        "  <path d=\"M0 0 L1 1\"></path>\n"
        "</svg>\n<!-- end -->\n");
    ASSERT_TRUE(image.has_value()) << image.error();
    // The commented-out rect and the title add no shape.
    ASSERT_EQ(image->shapes.size(), 2u);
    EXPECT_EQ(image->shapes[0].path.front().points[0], (Point{10, 8}));
    EXPECT_EQ(describe(image->shapes[1].path), "M0,0 L1,1");
}

TEST(VectorImage, RoundedRectanglesAndGradientsFromDefinitions) {
    // The first rect refers to the gradient before it is defined, so a reference can only be
    // settled once the definitions further down have been read.
    const auto image = VectorImage::parse(
        R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="128" height="128">)svg"
        R"svg(<rect x="8" y="8" width="112" height="112" rx="26" fill="url(#sky)"/>)svg"
        R"svg(<rect x="0" y="0" width="10" height="4" rx="3" ry="9"/>)svg"
        R"svg(<defs><linearGradient id="sky" x1="0" y1="0%" x2="1" y2="100%">)svg"
        R"svg(<stop offset="0" stop-color="#5b8cff"/><stop offset="50%" stop-color="#fff" stop-opacity="0.5"/>)svg"
        R"svg(<stop offset="0.2" stop-color="#7a3cf0"/></linearGradient></defs>)svg"
        R"svg(</svg>)svg");
    ASSERT_TRUE(image.has_value()) << image.error();
    EXPECT_EQ(image->viewWidth, 128) << "width and height stand for a missing viewBox";
    ASSERT_EQ(image->gradients.size(), 1u);
    const auto& sky = image->gradients[0];
    // No units are given, so the end points are fractions of the painted shape's box: 100% and 1
    // mean the same.
    EXPECT_TRUE(sky.boundingBox);
    EXPECT_EQ(sky.from, (Point{0, 0}));
    EXPECT_EQ(sky.to, (Point{1, 1}));
    ASSERT_EQ(sky.stops.size(), 3u);
    EXPECT_NEAR(sky.stops[0].color.red, 0x5b / 255.0, 1e-12);
    EXPECT_EQ(sky.stops[1].offset, 0.5);
    EXPECT_EQ(sky.stops[1].color.alpha, 0.5);
    EXPECT_EQ(sky.stops[2].offset, 0.5) << "an offset never goes back";

    ASSERT_EQ(image->shapes.size(), 2u);
    const auto& card = image->shapes[0];
    EXPECT_EQ(card.fill.kind, VectorImage::Paint::Kind::gradient);
    // An index into the image's gradients, not the id from the document.
    EXPECT_EQ(card.fill.gradient, 0);
    // Straight sides between quarter-circle corners of radius 26.
    EXPECT_EQ(card.path.front().points[0], (Point{34, 8}));
    // The top side ends where the corner begins: 8 + 112 - 26 = 94. The corner then comes down to
    // (120,34), 26 below the top edge.
    EXPECT_EQ(card.path[1].points[0], (Point{94, 8}));
    EXPECT_EQ(card.path[2].points[2], (Point{120, 34}));
    // The line goes in with the curve because its end gives the curve its starting point. The
    // corner's centre is 26 in from the right and top edges, at (94,34).
    EXPECT_LT(worstRadiusError(VectorImage::Path{card.path[1], card.path[2]}, 94, 34, 26), 0.1);
    EXPECT_EQ(card.path.back().kind, Kind::close);
    // Corner radii are kept within half the sides.
    const auto& small = image->shapes[1];
    EXPECT_EQ(small.path.front().points[0], (Point{3, 0}));
    // The height is 4, so ry = 9 is cut to 2, while rx = 3 is within half the width of 10 and
    // stays.
    EXPECT_EQ(small.path[2].points[2], (Point{10, 2}));
}

TEST(VectorImage, RefusesWhatItWouldDrawWrong) {
    struct Case {
        const char* svg;
        const char* mention;
    };
    // Each document has one thing wrong, and the expected text is the part of the message that
    // names it, such as the element, attribute or value. Colour names are a limited set: black is
    // read in an earlier test, but red is refused here.
    const Case cases[] = {
        {"", "empty"},
        {"<svg viewBox='0 0 16 16'><line", "well-formed"},
        {"<html/>", "not an <svg>"},
        {"<svg viewBox='0 0 16 16'><circle r='2'></svg>", "<circle> closed by </svg>"},
        {"<svg viewBox='0 0 16 16'><circle r='2' r='3'/></svg>", "given twice"},
        {"<svg viewBox='0 0 16 16'><circle r=2/></svg>", "without quotes"},
        {"<svg viewBox='0 0 16 16'><circle r='2'/></svg><svg/>", "after the root"},
        {"<!DOCTYPE svg [<!ENTITY a 'x'>]><svg viewBox='0 0 16 16'/>", "document type"},
        {"<svg viewBox='0 0 16 16'><![CDATA[x]]></svg>", "character data"},
        {"<svg viewBox='0 0 16 16'><circle r='&a;'/></svg>", "unknown reference '&a;'"},
        {"<svg viewBox='0 0 16 16'><!-- open", "unclosed <!--"},
        {"<svg/>", "neither viewBox"},
        {"<svg viewBox='0 0 16'/>", "four numbers"},
        {"<svg viewBox='0 0 0 16'/>", "empty"},
        {"<svg viewBox='0 0 16 16'><g><line/></g></svg>", "unsupported element <g>"},
        {"<svg viewBox='0 0 16 16'><text>x</text></svg>", "unsupported element <text>"},
        {"<svg viewBox='0 0 16 16'><path d='M0 0L1 1' transform='scale(2)'/></svg>", "'transform' on <path>"},
        {"<svg viewBox='0 0 16 16'><circle r='2' style='fill:red'/></svg>", "'style' on <circle>"},
        {"<svg viewBox='0 0 16 16'><circle r='2' opacity='0.5'/></svg>", "'opacity'"},
        {"<svg viewBox='0 0 16 16' transform='rotate(9)'/>", "'transform' on <svg>"},
        {"<svg viewBox='0 0 16 16'><circle r='2' fill='red'/></svg>", "'red' is not a colour"},
        {"<svg viewBox='0 0 16 16'><circle r='2' fill='#12345'/></svg>", "not a colour"},
        {"<svg viewBox='0 0 16 16'><circle r='2' fill='#ggg'/></svg>", "not a colour"},
        {"<svg viewBox='0 0 16 16'><circle r='2' fill='url(#none)'/></svg>", "no gradient 'none'"},
        {"<svg viewBox='0 0 16 16'><circle r='2px'/></svg>", "'2px' is not a number"},
        {"<svg viewBox='0 0 16 16'><circle r='-2'/></svg>", "negative radius"},
        {"<svg viewBox='0 0 16 16'><polyline points='1,2 3'/></svg>", "pairs of numbers"},
        {"<svg viewBox='0 0 16 16'><polygon points='1,2'/></svg>", "pairs of numbers"},
        {"<svg viewBox='0 0 16 16'><path d='M0 0 L'/></svg>", "<path> d:"},
        {"<svg viewBox='0 0 16 16'><line stroke-linecap='wavy'/></svg>", "stroke-linecap 'wavy'"},
        {"<svg viewBox='0 0 16 16'><line stroke-width='-1'/></svg>", "negative stroke-width"},
        {"<svg viewBox='0 0 16 16'><defs><linearGradient><stop/></linearGradient></defs></svg>", "no id"},
        {"<svg viewBox='0 0 16 16'><defs><linearGradient id='a'/></defs></svg>", "no stops"},
        {"<svg viewBox='0 0 16 16'><defs><radialGradient id='a'/></defs></svg>", "<radialGradient>"},
        {"<svg viewBox='0 0 16 16'><defs><linearGradient id='a' gradientTransform='x'><stop/></linearGradient></defs></svg>",
         "'gradientTransform'"},
    };
    for (const auto& c : cases) {
        const auto image = VectorImage::parse(c.svg);
        // A document that parses by mistake has no error to read, so the test stops here.
        ASSERT_FALSE(image.has_value()) << c.svg;
        EXPECT_NE(image.error().find(c.mention), std::string::npos) << c.svg << ": " << image.error();
    }
}

// Our own symbols and the brand mark are drawn from these files at run time.
TEST(VectorImage, ReadsEveryShippedSymbolAndTheBrandMark) {
    // The build has to define QUARN_SOURCE_DIR, because the files are read from the source tree.
    const std::filesystem::path source = QUARN_SOURCE_DIR;
    std::vector<std::filesystem::path> files = {source / "data/icons/io.quarn.Browser.svg"};
    // Looks at this one folder without entering subfolders, and throws if the folder does not
    // exist.
    for (const auto& entry : std::filesystem::directory_iterator(source / "data/design/icons"))
        if (entry.path().extension() == ".svg") files.push_back(entry.path());
    // The brand mark is already in the list, so more than one file means that at least one symbol
    // was found. Without this an empty folder would pass.
    ASSERT_GT(files.size(), 1u);
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        // The parentheses around the first iterator keep the line from being read as a function
        // declaration. A file that cannot be opened gives empty text, which the parser refuses, so
        // it fails the check below.
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto image = VectorImage::parse(text);
        ASSERT_TRUE(image.has_value()) << file << ": " << image.error();
        EXPECT_FALSE(image->shapes.empty()) << file;
    }
}

}  // namespace
}  // namespace quarn
