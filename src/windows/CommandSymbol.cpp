/*
 * Turns a command into the name of its symbol image with a single switch. Each result is a view of
 * a string literal, so it stays valid for the whole run and no caller has to own or free it. Names
 * are not unique: newPrivateWindow and addToReadingList both give "eyeglasses", so a name can't be
 * mapped back to its command.
 */
#include "windows/CommandSymbol.hpp"

namespace quarn {

std::string_view symbol(CommandID command) {
    switch (command) {
    case CommandID::newTab: return "plus";
    case CommandID::newPrivateWindow: return "eyeglasses";
    case CommandID::openLocation: return "magnifyingglass";
    case CommandID::closeTab: return "xmark";
    case CommandID::capturePage: return "camera.viewfinder";
    case CommandID::sharePage: return "square.and.arrow.up";
    case CommandID::findInPage: return "doc.text.magnifyingglass";
    case CommandID::reload: return "arrow.clockwise";
    case CommandID::toggleFocusMode: return "eye";
    case CommandID::toggleReader: return "doc.plaintext";
    case CommandID::addBookmark: return "bookmark";
    case CommandID::showBookmarks: return "book";
    case CommandID::showHistory: return "clock";
    case CommandID::toggleIntelligence: return "sparkles";
    case CommandID::openSettings: return "gearshape";
    case CommandID::addToReadingList: return "eyeglasses";
    case CommandID::showConstellation: return "sparkle";
    case CommandID::showFlow: return "point.3.connected.trianglepath.dotted";
    case CommandID::showCanvas: return "rectangle.3.group";
    case CommandID::addToCanvas: return "plus.rectangle.on.rectangle";
    case CommandID::showPortal: return "laptopcomputer.and.iphone";
    // A command added to the enum without a case here draws this generic symbol, with no error to
    // point it out.
    default: return "command";
    }
}

}  // namespace quarn
