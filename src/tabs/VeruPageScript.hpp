#pragma once

#include "tabs/PageScript.hpp"

#include <string>

namespace quarn {

// The page bridge's script. Run at document start in the main frame, in the
// internal world, it sends through the function the browser's web process
// extension gives that world (pageBridgeFunction): "hover" when the link under
// the pointer changes (or Alt changes over a link), "press" when a button goes
// down on a link, and "scroll" when the reading position moves visibly (and
// once 300 ms after it starts). A second injection into a document does nothing.
const std::string& veruPageScript();

// The script as installed: document start, main frame only, internal world.
PageScript veruPageBridgeScript();

}  // namespace quarn
