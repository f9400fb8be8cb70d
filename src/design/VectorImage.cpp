/*
 * Turns SVG text into a flat list of painted shapes in two passes: XmlReader builds a tree of
 * Element values, then Reader walks it and converts the drawing's children into paths of move,
 * line, curve and close segments. Path data runs through NumberReader and appendArc, so arcs and
 * quadratic curves both come out as cubics. Gradients are collected before shapes, because a paint
 * stores an index into the gradient list. Failures travel as text in std::expected, and the first
 * one reported ends the parse; a shape with an attribute it does not know is refused rather than
 * drawn in part.
 */
#include "design/VectorImage.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <optional>

namespace quarn {

namespace {

using Point = VectorImage::Point;
using Segment = VectorImage::Segment;
using Path = VectorImage::Path;

// A fixed ASCII set, so the answer does not depend on the locale and bytes above 0x7F are never
// blanks.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Numbers and flags of path data and point lists, separated by blanks and commas.
class NumberReader {
public:
    explicit NumberReader(std::string_view text) : text_(text) {}

    void skipSeparators() {
        while (at_ < text_.size() && (isSpace(text_[at_]) || text_[at_] == ',')) ++at_;
    }
    bool atEnd() {
        skipSeparators();
        return at_ >= text_.size();
    }
    // Looks at one character only, so a lone "-" passes here and still fails in number().
    bool atNumber() {
        skipSeparators();
        if (at_ >= text_.size()) return false;
        const char c = text_[at_];
        return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+';
    }
    // Does not skip separators itself: parsePathData calls atEnd first, which leaves the cursor on
    // the character to look at.
    char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
    void advance() { ++at_; }
    size_t offset() const { return at_; }

    // Takes the longest prefix that is a number, so no separator is needed where the text is
    // unambiguous: "10-5" reads as 10 and -5, and "1.5.5" as 1.5 and .5. On failure the cursor
    // stays before the bad text, which lets callers report its offset.
    std::optional<double> number() {
        if (!atNumber()) return std::nullopt;
        size_t start = at_;
        if (text_[start] == '+') ++start;  // from_chars takes no plus sign
        double value = 0;
        const auto [end, error] = std::from_chars(text_.data() + start, text_.data() + text_.size(), value);
        // from_chars also understands "-inf" and "-nan", which get past atNumber by their minus
        // sign, so the finite test has to turn them away. A value too large for a double arrives
        // as an error instead.
        if (error != std::errc() || !std::isfinite(value)) return std::nullopt;
        at_ = static_cast<size_t>(end - text_.data());
        return value;
    }
    // An arc flag is one character, "0" or "1", which may touch the next number.
    std::optional<bool> flag() {
        // Reading a single character matters for compact data: in "0 015 5" the flags are 0 and 1
        // and the next number is 5, where number() would have taken "015" as 15.
        skipSeparators();
        if (at_ >= text_.size() || (text_[at_] != '0' && text_[at_] != '1')) return std::nullopt;
        return text_[at_++] == '1';
    }

private:
    std::string_view text_;
    size_t at_ = 0;
};

Segment moveTo(Point p) { return {Segment::Kind::move, {p}}; }
Segment lineTo(Point p) { return {Segment::Kind::line, {p}}; }
// Both control points come before the end point, so the end of a curve is its third point.
Segment curveTo(Point c1, Point c2, Point p) { return {Segment::Kind::curve, {c1, c2, p}}; }
Segment closePath() { return {Segment::Kind::close, {}}; }

// An elliptical arc from `from` to `to` (SVG's endpoint form) as cubic curves of at
// most a quarter turn each.
void appendArc(Path& path, Point from, double rx, double ry, double rotationDegrees, bool large, bool sweep, Point to) {
    // Equal ends would leave den at 0 below and do not determine an ellipse. This is why readShape
    // draws a circle as two halves, and why a rectangle without rounding gets no corner segments.
    if (from == to) return;
    rx = std::abs(rx);
    ry = std::abs(ry);
    // A flat ellipse becomes a straight line, which also keeps the divisions by rx and ry below
    // away from zero.
    if (rx == 0 || ry == 0) {
        path.push_back(lineTo(to));
        return;
    }
    const double phi = rotationDegrees * std::numbers::pi / 180;
    const double cosPhi = std::cos(phi), sinPhi = std::sin(phi);
    const double dx = (from.x - to.x) / 2, dy = (from.y - to.y) / 2;
    // Half the chord, turned into the ellipse's own axes with the chord's midpoint as origin. In
    // that frame the arc starts at (x1, y1) and ends at (-x1, -y1), which the angle computations
    // below rely on.
    const double x1 = cosPhi * dx + sinPhi * dy;
    const double y1 = -sinPhi * dx + cosPhi * dy;
    // Radii too small to join the ends grow until they just do.
    const double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
    // For ends 10 apart and both radii 2, x1 is 5 in size, lambda is 25 / 4 = 6.25 and the radii
    // grow by 2.5 to 5, exactly half the chord.
    if (lambda > 1) {
        rx *= std::sqrt(lambda);
        ry *= std::sqrt(lambda);
    }
    const double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
    const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
    // After the radii have grown, num is zero in theory but rounding can push it slightly below;
    // without the floor the square root would give NaN and spoil every point of the arc.
    double factor = std::sqrt(std::max(0.0, num / den));
    // Two ellipses of this size pass through both ends, with centres on opposite sides of the
    // chord. Equal flags select the negative root, differing flags the positive one.
    if (large == sweep) factor = -factor;
    const double cx1 = factor * rx * y1 / ry;
    const double cy1 = -factor * ry * x1 / rx;
    // Turns the centre back by the rotation and moves it from the chord's midpoint to drawing
    // coordinates.
    const double cx = cosPhi * cx1 - sinPhi * cy1 + (from.x + to.x) / 2;
    const double cy = sinPhi * cx1 + cosPhi * cy1 + (from.y + to.y) / 2;
    // The signed angle from u to v, from their cross and dot products. atan2 needs no unit vectors
    // and keeps the sign, with results from -π to π.
    auto angle = [](double ux, double uy, double vx, double vy) {
        return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    };
    const double theta = angle(1, 0, (x1 - cx1) / rx, (y1 - cy1) / ry);
    double delta = angle((x1 - cx1) / rx, (y1 - cy1) / ry, (-x1 - cx1) / rx, (-y1 - cy1) / ry);
    // The angle above is never more than half a turn, so the flag decides whether to go the other
    // way round. With sweep set, -π/2 becomes 3π/2, three quarters of the ellipse in the positive
    // direction.
    if (!sweep && delta > 0) delta -= 2 * std::numbers::pi;
    if (sweep && delta < 0) delta += 2 * std::numbers::pi;

    // The small tolerance stops rounding from splitting a turn: a quarter that comes out as
    // 1.0000000001 still counts as one piece. At least one piece is kept so that the division
    // below is valid.
    const int pieces = std::max(1, static_cast<int>(std::ceil(std::abs(delta) / (std::numbers::pi / 2) - 1e-9)));
    const double step = delta / pieces;
    // The handle length that makes a cubic follow an ellipse closely, as a factor on the tangent;
    // a quarter turn gives about 0.5523. It takes the sign of step, so the same tangent function
    // serves both directions.
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    auto onEllipse = [&](double t) {
        return Point{cx + rx * std::cos(t) * cosPhi - ry * std::sin(t) * sinPhi,
                     cy + rx * std::cos(t) * sinPhi + ry * std::sin(t) * cosPhi};
    };
    auto tangent = [&](double t) {
        return Point{-rx * std::sin(t) * cosPhi - ry * std::cos(t) * sinPhi,
                     -rx * std::sin(t) * sinPhi + ry * std::cos(t) * cosPhi};
    };
    double t = theta;
    Point start = from;
    for (int i = 0; i < pieces; ++i) {
        const double next = t + step;
        // The last piece ends on the given point itself and not on a computed one, so rounding
        // cannot leave a gap before the next segment.
        const Point end = i + 1 == pieces ? to : onEllipse(next);
        const Point d0 = tangent(t), d1 = tangent(next);
        path.push_back(curveTo({start.x + k * d0.x, start.y + k * d0.y}, {end.x - k * d1.x, end.y - k * d1.y}, end));
        start = end;
        t = next;
    }
}

std::string at(size_t offset) { return " at offset " + std::to_string(offset); }

}  // namespace

// Each turn of the loop handles one command with one set of coordinates. The command letter stays
// in force while numbers keep coming, so "L1 1 2 2" draws two lines. Empty data gives an empty
// path and no error; any failure drops the segments read so far.
std::expected<Path, std::string> VectorImage::parsePathData(std::string_view data) {
    NumberReader in(data);
    Path path;
    // current is the pen position and subpathStart the point a close returns to. lastControl has a
    // meaning only while previous names a curve command of the same family.
    Point current, subpathStart, lastControl;
    char command = '\0', previous = '\0';
    bool afterClose = false;
    while (!in.atEnd()) {
        // Taken after atEnd has passed the separators, so messages point at the offending
        // character.
        const size_t offset = in.offset();
        const char c = in.peek();
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
            command = c;
            in.advance();
        } else if (!in.atNumber()) {
            return std::unexpected(std::string("unexpected '") + c + "'" + at(offset));
        } else if (command == '\0') {
            return std::unexpected("path data begins without a command" + at(offset));
        } else if (command == 'Z' || command == 'z') {
            // A close reads no coordinates, so repeating it on a number would consume nothing and
            // the loop would never end.
            return std::unexpected("a number follows a close command" + at(offset));
        }
        // Further coordinates after a move draw lines.
        const bool relative = command >= 'a';
        const char upper = static_cast<char>(relative ? command - 'a' + 'A' : command);
        if (path.empty() && upper != 'M') return std::unexpected("path data must begin with a move" + at(offset));
        // Drawing on after a close starts a new subpath at the closed one's start, and this makes
        // that explicit: "M0 0 L5 0 Z L5 5" yields move, line, close, move to (0, 0), line. A move
        // command brings its own start.
        if (afterClose && upper != 'M') path.push_back(moveTo(current));
        afterClose = false;

        auto coordinate = [&](double& out) -> bool {
            if (auto v = in.number()) {
                out = *v;
                return true;
            }
            return false;
        };
        // Relative points are measured from current, which each case updates only after reading
        // all its points. Both controls and the end of one curve therefore share the same base;
        // updating current earlier would shift the later ones.
        auto point = [&](Point& p) -> bool {
            if (!coordinate(p.x) || !coordinate(p.y)) return false;
            if (relative) {
                p.x += current.x;
                p.y += current.y;
            }
            return true;
        };
        auto missing = [&] {
            std::string message = "'";
            message += command;
            message += "' lacks a number";
            return std::unexpected(message + at(in.offset()));
        };

        switch (upper) {
            case 'M': {
                Point p;
                if (!point(p)) return missing();
                path.push_back(moveTo(p));
                current = subpathStart = p;
                command = relative ? 'l' : 'L';
                break;
            }
            case 'L': {
                Point p;
                if (!point(p)) return missing();
                path.push_back(lineTo(p));
                current = p;
                break;
            }
            case 'H':
            case 'V': {
                double v = 0;
                if (!coordinate(v)) return missing();
                // Starting from current keeps the coordinate that the command does not mention.
                Point p = current;
                if (upper == 'H') p.x = relative ? current.x + v : v;
                else p.y = relative ? current.y + v : v;
                path.push_back(lineTo(p));
                current = p;
                break;
            }
            case 'C':
            case 'S': {
                Point c1, c2, p;
                if (upper == 'C' && !point(c1)) return missing();
                if (upper == 'S') {
                    const bool follows = previous == 'C' || previous == 'S';
                    // The previous second control is mirrored through the pen: with current (10,
                    // 10) and lastControl (8, 6), c1 is (12, 14), which continues the curve
                    // smoothly. After anything but a cubic, the control falls on the pen itself.
                    c1 = follows ? Point{2 * current.x - lastControl.x, 2 * current.y - lastControl.y} : current;
                }
                if (!point(c2) || !point(p)) return missing();
                path.push_back(curveTo(c1, c2, p));
                lastControl = c2;
                current = p;
                break;
            }
            case 'Q':
            case 'T': {
                Point q, p;
                if (upper == 'Q' && !point(q)) return missing();
                if (upper == 'T') {
                    const bool follows = previous == 'Q' || previous == 'T';
                    q = follows ? Point{2 * current.x - lastControl.x, 2 * current.y - lastControl.y} : current;
                }
                if (!point(p)) return missing();
                // An exact conversion to a cubic: each control lies two thirds of the way from its
                // end towards q. From (0, 0) over q (3, 3) to (6, 0), the controls are (2, 2) and
                // (4, 2).
                path.push_back(curveTo({current.x + 2.0 / 3 * (q.x - current.x), current.y + 2.0 / 3 * (q.y - current.y)},
                                       {p.x + 2.0 / 3 * (q.x - p.x), p.y + 2.0 / 3 * (q.y - p.y)}, p));
                // The quadratic's own control is kept, not the cubic ones just written, because a
                // following T mirrors q.
                lastControl = q;
                current = p;
                break;
            }
            case 'A': {
                double rx = 0, ry = 0, rotation = 0;
                if (!coordinate(rx) || !coordinate(ry) || !coordinate(rotation)) return missing();
                const auto large = in.flag();
                // The second flag is read only when the first was there, so the offset in the
                // message marks the flag that is missing.
                const auto sweep = large ? in.flag() : std::nullopt;
                if (!large || !sweep) {
                    std::string message = "'";
                    message += command;
                    return std::unexpected(message + "' lacks a flag" + at(in.offset()));
                }
                Point p;
                if (!point(p)) return missing();
                appendArc(path, current, rx, ry, rotation, *large, *sweep, p);
                current = p;
                break;
            }
            case 'Z': {
                path.push_back(closePath());
                // The pen goes back to the start of the subpath, so a relative command after the
                // close is measured from there.
                current = subpathStart;
                afterClose = true;
                break;
            }
            default: {
                std::string message = "unknown path command '";
                message += command;
                return std::unexpected(message + "'" + at(offset));
            }
        }
        // Set after the switch, since S and T must see the command before their own. upper still
        // holds M after a move, although command has by then changed to a line.
        previous = upper;
    }
    return path;
}

namespace {

// The XML of a drawing: elements and their attributes. Comments, processing
// instructions and text are passed over; document type declarations (and with them
// any entity of their own) and character data sections are refused. A reader of
// its own: the general XML parser's code is not otherwise touched in the UI process.
struct Element {
    std::string name;
    // In document order, with references already decoded and namespace declarations left out.
    std::vector<std::pair<std::string, std::string>> attributes;
    // Held by value, so the tree owns everything below it and is freed with its root.
    std::vector<Element> children;
};

// A recursive descent over one cursor, at_: each method starts at the cursor and on success leaves
// it just behind what it read. Names and values are copied into the tree, so the text must outlive
// the reader but not the Element it returns.
class XmlReader {
public:
    explicit XmlReader(std::string_view text) : text_(text) {}

    std::expected<Element, std::string> document() {
        // A UTF-8 byte order mark would otherwise hide the first "<". Reported offsets still count
        // its three bytes.
        if (text_.starts_with("\xEF\xBB\xBF")) at_ = 3;
        if (auto ok = skipMisc(); !ok) return std::unexpected(ok.error());
        // element() steps over one character without looking, so the "<" has to be confirmed here.
        if (!peekIs("<")) return fail("no root element");
        auto root = element(0);
        if (!root) return root;
        if (auto ok = skipMisc(); !ok) return std::unexpected(ok.error());
        if (at_ < text_.size()) return fail("content after the root element");
        return root;
    }

private:
    std::unexpected<std::string> fail(const std::string& what) const {
        return std::unexpected("the document is not well-formed XML: " + what + at(at_));
    }
    // substr throws if at_ lies beyond the end, so each advance must stay within the text. At the
    // very end the view is empty and the answer is false.
    bool peekIs(std::string_view s) const { return text_.substr(at_).starts_with(s); }
    void skipSpace() {
        while (at_ < text_.size() && isSpace(text_[at_])) ++at_;
    }
    // Bytes from 0x80 up are accepted whole, so UTF-8 names pass undecoded. The cast is needed
    // where char is signed, as such bytes would compare as negative.
    static bool isNameChar(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ':' ||
               c == '-' || c == '.' || static_cast<unsigned char>(c) >= 0x80;
    }
    std::string name() {
        const size_t start = at_;
        while (at_ < text_.size() && isNameChar(text_[at_])) ++at_;
        return std::string(text_.substr(start, at_ - start));
    }
    // Passes over `<!--…-->` or `<?…?>` at the current place; false when there is none.
    std::expected<bool, std::string> skipCommentOrInstruction() {
        for (auto [open, close] : {std::pair{"<!--", "-->"}, std::pair{"<?", "?>"}}) {
            if (!peekIs(open)) continue;
            // The search begins behind the opening mark, so the dashes of "<!-->" cannot serve as
            // both its start and its end.
            const size_t end = text_.find(close, at_ + std::string_view(open).size());
            if (end == std::string_view::npos) return fail(std::string("unclosed ") + open);
            at_ = end + std::string_view(close).size();
            return true;
        }
        // Comments also begin with "<!", so this refusal has to come after the loop that passes
        // over them.
        if (peekIs("<!")) return fail("document type declarations and character data are not read");
        return false;
    }
    // Takes blanks, comments and instructions in any mixture and stops at the first other thing.
    // Reaching the end of the text is a success, and document() judges what it means.
    std::expected<void, std::string> skipMisc() {
        while (true) {
            skipSpace();
            auto skipped = skipCommentOrInstruction();
            if (!skipped) return std::unexpected(skipped.error());
            if (!*skipped) return {};
        }
    }
    std::expected<std::string, std::string> attributeValue() {
        const char quote = at_ < text_.size() ? text_[at_] : '\0';
        if (quote != '"' && quote != '\'') return fail("an attribute value without quotes");
        // The cursor moves past the opening quote inside this call. Only the same kind of quote
        // closes the value, so the other kind may appear within it.
        const size_t end = text_.find(quote, ++at_);
        if (end == std::string_view::npos) return fail("an unclosed attribute value");
        const std::string_view raw = text_.substr(at_, end - at_);
        at_ = end + 1;
        std::string value;
        // Decoded characters go straight to value and are not scanned again: "&amp;lt;" becomes
        // the text "&lt;", not "<".
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '<') return fail("'<' in an attribute value");
            if (raw[i] != '&') {
                value += raw[i];
                continue;
            }
            const size_t semicolon = raw.find(';', i);
            if (semicolon == std::string_view::npos) return fail("an unfinished character reference");
            const std::string_view entity = raw.substr(i + 1, semicolon - i - 1);
            static const std::pair<std::string_view, char> named[] = {
                {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
            bool known = false;
            for (auto [n, c] : named) {
                if (entity != n) continue;
                value += c;
                known = true;
            }
            if (!known && entity.size() > 1 && entity[0] == '#') {
                // "&#65;" and "&#x41;" both give "A". The digits must fill the reference, so
                // "&#65z;" and "&#x;" stay unknown.
                const bool hex = entity[1] == 'x';
                const std::string_view digits = entity.substr(hex ? 2 : 1);
                unsigned code = 0;
                const auto [end2, error] = std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
                // Only ASCII characters mean anything in a drawing's attributes.
                if (error == std::errc() && end2 == digits.data() + digits.size() && code > 0 && code < 0x80) {
                    value += static_cast<char>(code);
                    known = true;
                }
            }
            if (!known) return fail("an unknown reference '&" + std::string(entity) + ";'");
            // Stops on the semicolon, and the loop's own increment then steps past it.
            i = semicolon;
        }
        return value;
    }
    std::expected<Element, std::string> element(int depth) {
        // Bounds the recursion, and with it the stack a document can use. The root has depth 0, so
        // 33 nested levels are read and one more is refused.
        if (depth > 32) return fail("elements nested too deeply");
        ++at_;  // '<'
        Element e;
        e.name = name();
        if (e.name.empty()) return fail("an element without a name");
        while (true) {
            // Remembered to tell whether a blank was passed. The two tag endings are tested first
            // because they need none, while a="1"b="2" is refused.
            const size_t before = at_;
            skipSpace();
            if (peekIs("/>")) {
                at_ += 2;
                return e;
            }
            if (peekIs(">")) {
                ++at_;
                break;
            }
            if (at_ == before) return fail("no blank before an attribute");
            std::string attr = name();
            if (attr.empty()) return fail("an unexpected character in <" + e.name + ">");
            skipSpace();
            if (!peekIs("=")) return fail("attribute '" + attr + "' has no value");
            ++at_;
            skipSpace();
            auto value = attributeValue();
            if (!value) return std::unexpected(value.error());
            // Refusing a repeated name lets attribute() return the first match without a choice to
            // make.
            for (const auto& [n, v] : e.attributes)
                if (n == attr) return fail("attribute '" + attr + "' given twice");
            // Namespace declarations are not attributes of the drawing.
            if (attr == "xmlns" || attr.starts_with("xmlns:")) continue;
            e.attributes.emplace_back(std::move(attr), std::move(*value));
        }
        while (true) {
            // Each turn jumps to the next "<", which is a closing tag, something to pass over, or
            // a child. Running out of text here means this element was never closed.
            const size_t lt = text_.find('<', at_);
            if (lt == std::string_view::npos) return fail("<" + e.name + "> is not closed");
            at_ = lt;  // text between elements is not drawn
            if (peekIs("</")) {
                at_ += 2;
                const std::string closing = name();
                skipSpace();
                // The names must match exactly, which also catches crossed tags such as
                // <a><b></a>. Blanks are allowed only after the closing name.
                if (closing != e.name || !peekIs(">")) return fail("<" + e.name + "> closed by </" + closing + ">");
                ++at_;
                return e;
            }
            auto skipped = skipCommentOrInstruction();
            if (!skipped) return std::unexpected(skipped.error());
            if (*skipped) continue;
            // Whatever remains starts with "<" and is neither a closing tag nor skippable, so the
            // precondition of element() holds.
            auto child = element(depth + 1);
            if (!child) return child;
            e.children.push_back(std::move(*child));
        }
    }

    std::string_view text_;
    size_t at_ = 0;
};

std::string_view nameOf(const Element* node) { return node->name; }

// Nothing means the attribute is absent, which callers treat differently from one that is present
// but empty.
std::optional<std::string> attribute(const Element* node, const char* name) {
    for (const auto& [n, v] : node->attributes)
        if (n == name) return v;
    return std::nullopt;
}

std::expected<double, std::string> plainNumber(std::string_view text, std::string_view what) {
    NumberReader in(text);
    const auto value = in.number();
    // The whole text must be the number, apart from separators around it: "10px" is refused
    // instead of being read as 10. what only names the value in the message.
    if (!value || !in.atEnd()) return std::unexpected("'" + std::string(text) + "' is not a number for " + std::string(what));
    return *value;
}

// A number, or a percentage as a share.
std::expected<double, std::string> numberOrShare(std::string_view text, std::string_view what) {
    if (!text.empty() && text.back() == '%') {
        auto value = plainNumber(text.substr(0, text.size() - 1), what);
        if (!value) return value;
        // "50%" becomes 0.5, the same as writing "0.5".
        return *value / 100;
    }
    return plainNumber(text, what);
}

std::expected<Rgba, std::string> colour(std::string_view text) {
    if (text == "black" || text == "currentColor") return Rgba{0, 0, 0, 1};
    if (text == "white") return Rgba{1, 1, 1, 1};
    if (!text.empty() && text[0] == '#' && (text.size() == 4 || text.size() == 7)) {
        // One digit per channel in the short form, two in the long one.
        const bool shortForm = text.size() == 4;
        double parts[3];
        for (int i = 0; i < 3; ++i) {
            const std::string_view digits = shortForm ? text.substr(1 + i, 1) : text.substr(1 + 2 * i, 2);
            unsigned value = 0;
            const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
            // Leaves the loop for the shared error below. The end check catches a half-read pair
            // such as "1g", which from_chars alone would accept as 1.
            if (error != std::errc() || end != digits.data() + digits.size()) break;
            // Multiplying by 17 doubles a hex digit: "#f80" gives 255, 136 and 0, the same as
            // "#ff8800".
            parts[i] = (shortForm ? value * 17 : value) / 255.0;
            if (i == 2) return Rgba{parts[0], parts[1], parts[2], 1};
        }
    }
    return std::unexpected("'" + std::string(text) + "' is not a colour");
}

// Turns one element tree into one image. read moves image_ out at its end, so each instance serves
// a single document, as parse does with a temporary.
class Reader {
public:
    std::expected<VectorImage, std::string> read(const Element* root) {
        if (nameOf(root) != "svg") return std::unexpected("the document is not an <svg>");
        // Namespace declarations never reach this check, because XmlReader drops them; otherwise
        // an ordinary root would be refused.
        if (auto ok = allowOnly(root, {"viewBox", "width", "height", "version"}); !ok) return std::unexpected(ok.error());
        if (auto ok = readViewBox(root); !ok) return std::unexpected(ok.error());
        // Gradients first: a shape may name one defined after it.
        for (const Element& c : root->children) {
            const Element* child = &c;
            if (nameOf(child) != "defs") continue;
            for (const Element& d : child->children) {
                const Element* def = &d;
                // Inside defs only linear gradients are understood. A gradient placed directly
                // under the root is not found here and later fails in readShape as unsupported.
                if (nameOf(def) != "linearGradient") return unsupported(def);
                if (auto ok = readGradient(def); !ok) return std::unexpected(ok.error());
            }
        }
        for (const Element& c : root->children) {
            const Element* child = &c;
            const std::string_view name = nameOf(child);
            if (name == "defs" || name == "title" || name == "desc") continue;
            auto shape = readShape(child);
            if (!shape) return std::unexpected(shape.error());
            image_.shapes.push_back(std::move(*shape));
        }
        return std::move(image_);
    }

private:
    static std::unexpected<std::string> unsupported(const Element* node) {
        return std::unexpected("unsupported element <" + std::string(nameOf(node)) + ">");
    }

    static std::expected<void, std::string> allowOnly(const Element* node, std::initializer_list<std::string_view> names) {
        for (const auto& entry : node->attributes) {
            const std::string_view name = entry.first;
            // An id is accepted on every element checked here, though only gradients make use of
            // it.
            if (name == "id" || std::find(names.begin(), names.end(), name) != names.end()) continue;
            return std::unexpected("unsupported attribute '" + std::string(name) + "' on <" + std::string(nameOf(node)) +
                                   ">");
        }
        return {};
    }

    std::expected<void, std::string> readViewBox(const Element* root) {
        // With a viewBox present, width and height are not read at all, so a value like "2em"
        // there does no harm. Without one, both are required as plain numbers.
        if (const auto box = attribute(root, "viewBox")) {
            NumberReader in(*box);
            double v[4];
            for (double& part : v) {
                const auto n = in.number();
                if (!n) return std::unexpected("viewBox '" + *box + "' needs four numbers");
                part = *n;
            }
            if (!in.atEnd()) return std::unexpected("viewBox '" + *box + "' needs four numbers");
            image_.viewX = v[0];
            image_.viewY = v[1];
            image_.viewWidth = v[2];
            image_.viewHeight = v[3];
        } else {
            for (auto [name, out] : {std::pair{"width", &image_.viewWidth}, std::pair{"height", &image_.viewHeight}}) {
                const auto text = attribute(root, name);
                if (!text) return std::unexpected("the <svg> has neither viewBox nor width and height");
                auto n = plainNumber(*text, name);
                if (!n) return std::unexpected(n.error());
                *out = *n;
            }
        }
        // Applies to both sources: a zero or negative width or height is refused.
        if (!(image_.viewWidth > 0) || !(image_.viewHeight > 0)) return std::unexpected("the drawing's area is empty");
        return {};
    }

    std::expected<void, std::string> readGradient(const Element* node) {
        if (auto ok = allowOnly(node, {"x1", "y1", "x2", "y2", "gradientUnits"}); !ok) return ok;
        VectorImage::Gradient gradient;
        gradient.id = attribute(node, "id").value_or("");
        // Without an id no paint could name the gradient.
        if (gradient.id.empty()) return std::unexpected("a <linearGradient> has no id");
        if (const auto units = attribute(node, "gradientUnits")) {
            // Only userSpaceOnUse changes the field; objectBoundingBox is accepted by name and
            // keeps the default, as does leaving the attribute out.
            if (*units == "userSpaceOnUse") gradient.boundingBox = false;
            else if (*units != "objectBoundingBox") return std::unexpected("unsupported gradientUnits '" + *units + "'");
        }
        for (auto [name, out] : {std::pair{"x1", &gradient.from.x}, std::pair{"y1", &gradient.from.y},
                                 std::pair{"x2", &gradient.to.x}, std::pair{"y2", &gradient.to.y}}) {
            // A missing coordinate keeps the value that Gradient starts with.
            if (const auto text = attribute(node, name)) {
                auto v = numberOrShare(*text, name);
                if (!v) return std::unexpected(v.error());
                *out = *v;
            }
        }
        for (const Element& child : node->children) {
            const Element* stop = &child;
            if (nameOf(stop) != "stop") return unsupported(stop);
            if (auto ok = allowOnly(stop, {"offset", "stop-color", "stop-opacity"}); !ok) return ok;
            VectorImage::Gradient::Stop s;
            if (const auto offset = attribute(stop, "offset")) {
                auto v = numberOrShare(*offset, "offset");
                if (!v) return std::unexpected(v.error());
                // Clamped before the comparison below, so 150% counts as 1, and stops at 0.6 and
                // 0.4 both end at 0.6.
                s.offset = std::clamp(*v, 0.0, 1.0);
            }
            // Offsets never go back: a smaller one counts as the one before it.
            if (!gradient.stops.empty()) s.offset = std::max(s.offset, gradient.stops.back().offset);
            if (const auto c = attribute(stop, "stop-color")) {
                auto parsed = colour(*c);
                if (!parsed) return std::unexpected(parsed.error());
                s.color = *parsed;
            }
            // Has to follow stop-color: assigning the colour sets alpha to 1 and would undo an
            // opacity applied earlier.
            if (const auto opacity = attribute(stop, "stop-opacity")) {
                auto v = plainNumber(*opacity, "stop-opacity");
                if (!v) return std::unexpected(v.error());
                s.color.alpha = std::clamp(*v, 0.0, 1.0);
            }
            gradient.stops.push_back(s);
        }
        if (gradient.stops.empty()) return std::unexpected("gradient '" + gradient.id + "' has no stops");
        // The position in this list is what paints refer to, so gradients must not be reordered
        // once shapes are being read.
        image_.gradients.push_back(std::move(gradient));
        return {};
    }

    std::expected<VectorImage::Paint, std::string> paint(const std::string& text) {
        VectorImage::Paint p;
        if (text == "none") return p;
        if (text.starts_with("url(#") && text.ends_with(")")) {
            // Cuts off the five characters of "url(#" and the closing bracket: "url(#a)" has seven
            // characters, and one is left.
            const std::string id = text.substr(5, text.size() - 6);
            for (size_t i = 0; i < image_.gradients.size(); ++i) {
                if (image_.gradients[i].id != id) continue;
                p.kind = VectorImage::Paint::Kind::gradient;
                // An index stays right when the image is moved or copied, which a pointer into the
                // list would not. If two gradients share an id, the first one is taken.
                p.gradient = static_cast<int>(i);
                return p;
            }
            return std::unexpected("no gradient '" + id + "'");
        }
        auto c = colour(text);
        if (!c) return std::unexpected(c.error());
        p.kind = VectorImage::Paint::Kind::color;
        p.color = *c;
        return p;
    }

    // Works in a fixed order: the element name selects the geometry attributes, the others are
    // checked against both lists, the path is built, and the paints and stroke settings come last.
    std::expected<VectorImage::Shape, std::string> readShape(const Element* node) {
        VectorImage::Shape shape;
        const std::string_view name = nameOf(node);
        std::vector<std::string_view> allowed = {"fill", "fill-rule", "stroke", "stroke-width", "stroke-linecap",
                                                 "stroke-linejoin"};
        std::vector<std::string_view> geometry;
        if (name == "line") geometry = {"x1", "y1", "x2", "y2"};
        else if (name == "polyline" || name == "polygon") geometry = {"points"};
        else if (name == "circle") geometry = {"cx", "cy", "r"};
        else if (name == "ellipse") geometry = {"cx", "cy", "rx", "ry"};
        else if (name == "rect") geometry = {"x", "y", "width", "height", "rx", "ry"};
        else if (name == "path") geometry = {"d"};
        else return unsupported(node);
        for (const auto& entry : node->attributes) {
            const std::string_view attr = entry.first;
            if (attr == "id" || std::ranges::find(allowed, attr) != allowed.end() ||
                std::ranges::find(geometry, attr) != geometry.end())
                continue;
            // An attribute such as transform is in neither list, so the drawing fails instead of
            // showing the shape in the wrong place.
            return std::unexpected("unsupported attribute '" + std::string(attr) + "' on <" + std::string(name) + ">");
        }

        auto number = [&](const char* attr, double fallback) -> std::expected<double, std::string> {
            const auto text = attribute(node, attr);
            if (!text) return fallback;
            return plainNumber(*text, attr);
        };
        // Keeps the first failure from get, so the geometry below can be written as plain
        // expressions. After a failure get returns 0, and error must be tested before the shape is
        // used.
        std::string error;
        auto get = [&](const char* attr, double fallback = 0) {
            auto v = number(attr, fallback);
            if (!v && error.empty()) error = v.error();
            return v.value_or(0);
        };

        Path& path = shape.path;
        if (name == "line") {
            path = {moveTo({get("x1"), get("y1")}), lineTo({get("x2"), get("y2")})};
        } else if (name == "polyline" || name == "polygon") {
            const std::string points = attribute(node, "points").value_or("");
            NumberReader in(points);
            std::vector<double> values;
            while (auto v = in.number()) values.push_back(*v);
            // The loop above ends at the first thing that is no number, so atEnd tells a finished
            // list from one with stray text. An odd count means a point without its y.
            if (!in.atEnd() || values.size() % 2 != 0 || values.size() < 4)
                return std::unexpected("<" + std::string(name) + "> points need pairs of numbers, two at least");
            for (size_t i = 0; i < values.size(); i += 2)
                path.push_back(i == 0 ? moveTo({values[i], values[i + 1]}) : lineTo({values[i], values[i + 1]}));
            if (name == "polygon") path.push_back(closePath());
        } else if (name == "circle" || name == "ellipse") {
            const double cx = get("cx"), cy = get("cy");
            const double rx = name == "circle" ? get("r") : get("rx");
            // A circle is an ellipse whose radii are equal, so both share the code below.
            const double ry = name == "circle" ? rx : get("ry");
            if (error.empty() && (rx < 0 || ry < 0)) error = "<" + std::string(name) + "> has a negative radius";
            if (rx > 0 && ry > 0) {
                path.push_back(moveTo({cx + rx, cy}));
                // Two half turns, since an arc whose ends coincide draws nothing. Each half splits
                // into two quarter curves, making four in all. A radius of zero leaves the path
                // empty without an error.
                appendArc(path, {cx + rx, cy}, rx, ry, 0, false, true, {cx - rx, cy});
                appendArc(path, {cx - rx, cy}, rx, ry, 0, false, true, {cx + rx, cy});
                path.push_back(closePath());
            }
        } else if (name == "rect") {
            const double x = get("x"), y = get("y"), w = get("width"), h = get("height");
            const bool hasRx = attribute(node, "rx").has_value(), hasRy = attribute(node, "ry").has_value();
            double rx = get("rx"), ry = get("ry");
            // A radius given alone serves both axes. This happens before the limits below: with
            // width 10, height 40 and rx 8, both start at 8, then rx drops to 5 and ry stays at 8.
            if (!hasRx) rx = ry;
            if (!hasRy) ry = rx;
            if (error.empty() && (w < 0 || h < 0 || rx < 0 || ry < 0)) error = "<rect> has a negative size";
            rx = std::min(rx, w / 2);
            ry = std::min(ry, h / 2);
            if (w > 0 && h > 0) {
                // Goes round from the left end of the top edge, each straight side followed by its
                // corner. With zero radii a corner's ends coincide and appendArc adds nothing,
                // leaving a plain rectangle.
                path.push_back(moveTo({x + rx, y}));
                path.push_back(lineTo({x + w - rx, y}));
                appendArc(path, {x + w - rx, y}, rx, ry, 0, false, true, {x + w, y + ry});
                path.push_back(lineTo({x + w, y + h - ry}));
                appendArc(path, {x + w, y + h - ry}, rx, ry, 0, false, true, {x + w - rx, y + h});
                path.push_back(lineTo({x + rx, y + h}));
                appendArc(path, {x + rx, y + h}, rx, ry, 0, false, true, {x, y + h - ry});
                path.push_back(lineTo({x, y + ry}));
                appendArc(path, {x, y + ry}, rx, ry, 0, false, true, {x + rx, y});
                path.push_back(closePath());
            }
        } else {
            // A missing d counts as empty data and gives a shape with no segments.
            auto parsed = VectorImage::parsePathData(attribute(node, "d").value_or(""));
            if (!parsed) return std::unexpected("<path> d: " + parsed.error());
            path = std::move(*parsed);
        }
        // Geometry errors are reported before paint errors, and no shape built from replacement
        // zeros gets past this point.
        if (!error.empty()) return std::unexpected(error);

        // SVG's own defaults: a shape without paint attributes is filled black and has no stroke.
        // Gradient names resolve only because read has gathered the gradients already.
        auto fill = paint(attribute(node, "fill").value_or("black"));
        if (!fill) return std::unexpected(fill.error());
        shape.fill = *fill;
        auto stroke = paint(attribute(node, "stroke").value_or("none"));
        if (!stroke) return std::unexpected(stroke.error());
        shape.stroke = *stroke;
        shape.strokeWidth = get("stroke-width", 1);
        // get may have set error again for the stroke width, after the earlier test.
        if (!error.empty()) return std::unexpected(error);
        if (shape.strokeWidth < 0) return std::unexpected("negative stroke-width");

        // As with the cap and join below, the default keyword is accepted but changes nothing, and
        // any other unknown word is an error.
        if (const auto rule = attribute(node, "fill-rule")) {
            if (*rule == "evenodd") shape.fillRule = VectorImage::FillRule::evenOdd;
            else if (*rule != "nonzero") return std::unexpected("unsupported fill-rule '" + *rule + "'");
        }
        if (const auto cap = attribute(node, "stroke-linecap")) {
            if (*cap == "round") shape.lineCap = VectorImage::LineCap::round;
            else if (*cap == "square") shape.lineCap = VectorImage::LineCap::square;
            else if (*cap != "butt") return std::unexpected("unsupported stroke-linecap '" + *cap + "'");
        }
        if (const auto join = attribute(node, "stroke-linejoin")) {
            if (*join == "round") shape.lineJoin = VectorImage::LineJoin::round;
            else if (*join == "bevel") shape.lineJoin = VectorImage::LineJoin::bevel;
            else if (*join != "miter") return std::unexpected("unsupported stroke-linejoin '" + *join + "'");
        }
        return shape;
    }

    VectorImage image_;
};

}  // namespace

// The tree lives in root until read returns, and Reader only looks at it through pointers. The
// image holds its own copies, so neither the tree nor the svg text is needed afterwards.
std::expected<VectorImage, std::string> VectorImage::parse(std::string_view svg) {
    if (svg.empty()) return std::unexpected("the document is empty");
    auto root = XmlReader(svg).document();
    if (!root) return std::unexpected(root.error());
    return Reader().read(&*root);
}

}  // namespace quarn
