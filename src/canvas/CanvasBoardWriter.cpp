/*
 * Builds a board's JSON text by appending to one growing string instead of first making a Json
 * tree of the whole board. The board function emits the outer object, its connections and its
 * groups in place and hands each card to a helper, and all of them append to the same output
 * object. Keys are written by hand in ascending byte order, so a new field has to go in at its
 * sorted place, and into the Json form as well, or the two forms stop matching.
 */
#include "canvas/CanvasBoardWriter.hpp"

#include "base/Text.hpp"

#include <cmath>
#include <cstdio>

namespace quarn {

namespace {

// Knows nothing about nesting: callers place every brace, bracket and comma themselves.
class Out {
public:
    std::string text;

    void raw(std::string_view s) { text += s; }
    // The key is not escaped, so it has to be a plain literal without quotes, backslashes or
    // control characters.
    void key(std::string_view k) {
        text += '"';
        text += k;
        text += "\":";
    }

    // Quotes and escapes a value. A tab between a and b comes out as a\tb in quotes, while bytes
    // from 0x80 up are copied unchanged, so valid UTF-8 stays readable.
    void string(std::string_view s) {
        if (!text::isValidUtf8(s)) {
            // Rare: let the JSON library replace the ill-formed bytes its own way.
            text += json::write(Json(std::string(s)));
            return;
        }
        text += '"';
        for (char c : s) {
            switch (c) {
                case '"': text += "\\\""; break;
                case '\\': text += "\\\\"; break;
                case '\b': text += "\\b"; break;
                case '\f': text += "\\f"; break;
                case '\n': text += "\\n"; break;
                case '\r': text += "\\r"; break;
                case '\t': text += "\\t"; break;
                default:
                    if (static_cast<unsigned char>(c) < 0x20) {
                        char escaped[8];
                        std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                        text += escaped;
                    } else {
                        text += c;
                    }
            }
        }
        text += '"';
    }

    // Goes through the codec and the JSON library so that the digits match the Json form;
    // std::to_string would cut to six decimals.
    void number(double v) { text += json::write(JsonCodec<double>::encode(v)); }
    void integer(int v) { text += std::to_string(v); }
    void uuid(const Uuid& u) {
        text += '"';
        text += u.toString();
        text += '"';
    }
    void date(Date d) {
        text += '"';
        text += formatISO8601(d);
        text += '"';
    }
};

void writeCard(Out& o, const CanvasCard& c) {
    o.raw("{");
    // An unset optional leaves out its key and its comma together. This works because a field that
    // is always written follows each optional one.
    if (c.asset) {
        o.key("asset");
        o.string(*c.asset);
        o.raw(",");
    }
    o.key("colorIndex");
    o.integer(c.colorIndex);
    o.raw(",");
    o.key("createdAt");
    o.date(c.createdAt);
    o.raw(",");
    if (c.groupID) {
        o.key("groupID");
        o.uuid(*c.groupID);
        o.raw(",");
    }
    o.key("height");
    o.number(c.height);
    o.raw(",");
    o.key("id");
    o.uuid(c.id);
    o.raw(",");
    o.key("kind");
    o.string(enumText(c.kind));
    o.raw(",");
    o.key("modifiedAt");
    o.date(c.modifiedAt);
    o.raw(",");
    o.key("text");
    o.string(c.text);
    o.raw(",");
    o.key("title");
    o.string(c.title);
    o.raw(",");
    if (c.url) {
        o.key("url");
        o.string(*c.url);
        o.raw(",");
    }
    o.key("width");
    o.number(c.width);
    o.raw(",");
    o.key("x");
    o.number(c.x);
    o.raw(",");
    o.key("y");
    o.number(c.y);
    o.raw("}");
}

}  // namespace

std::string CanvasBoardWriter::write(const CanvasBoard& board) {
    Out o;
    // Only a size estimate to save reallocations: 10 cards and 5 connections reserve 256 + 4000 +
    // 800 = 5056 bytes, and longer text still grows the string.
    o.text.reserve(256 + board.cards.size() * 400 + board.connections.size() * 160);
    o.raw("{");
    o.key("cards");
    o.raw("[");
    for (size_t i = 0; i < board.cards.size(); ++i) {
        if (i) o.raw(",");
        writeCard(o, board.cards[i]);
    }
    o.raw("],");
    o.key("connections");
    o.raw("[");
    for (size_t i = 0; i < board.connections.size(); ++i) {
        const auto& c = board.connections[i];
        if (i) o.raw(",");
        o.raw("{");
        o.key("from");
        o.uuid(c.from);
        o.raw(",");
        o.key("id");
        o.uuid(c.id);
        o.raw(",");
        o.key("label");
        o.string(c.label);
        o.raw(",");
        o.key("to");
        o.uuid(c.to);
        o.raw("}");
    }
    o.raw("],");
    o.key("createdAt");
    o.date(board.createdAt);
    o.raw(",");
    o.key("groups");
    o.raw("[");
    for (size_t i = 0; i < board.groups.size(); ++i) {
        const auto& g = board.groups[i];
        if (i) o.raw(",");
        o.raw("{");
        o.key("colorIndex");
        o.integer(g.colorIndex);
        o.raw(",");
        o.key("id");
        o.uuid(g.id);
        o.raw(",");
        o.key("name");
        o.string(g.name);
        o.raw("}");
    }
    o.raw("],");
    o.key("id");
    o.uuid(board.id);
    o.raw(",");
    o.key("isSynced");
    o.raw(board.isSynced ? "true" : "false");
    o.raw(",");
    o.key("modifiedAt");
    o.date(board.modifiedAt);
    o.raw(",");
    o.key("name");
    o.string(board.name);
    o.raw(",");
    o.key("version");
    o.integer(board.version);
    o.raw("}");
    // The move is needed because a member of a local object is not moved implicitly on return;
    // without it the whole text would be copied.
    return std::move(o.text);
}

}  // namespace quarn
