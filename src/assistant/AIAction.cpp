/*
 * Maps each kind of page action to two texts: a translated title for people and a fixed English
 * instruction for the model. Only the translate and ask instructions insert the payload, word for
 * word, so it has to be filled for those two. A new kind needs a case in both switches.
 */
#include "assistant/AIAction.hpp"

#include "base/I18n.hpp"

namespace quarn {

std::string AIAction::title() const {
    switch (kind) {
    case Kind::translate: return tr("Translate");
    case Kind::ask: return tr("Ask about this page");
    case Kind::summarize: return tr("Summarize");
    case Kind::explain: return tr("Explain");
    case Kind::extractTables: return tr("Extract tables");
    case Kind::organize: return tr("Organize research");
    }
    // Reached only if the kind holds a value outside the enumeration; the title then falls back to
    // the default action's name, while the instruction comes back empty.
    return tr("Summarize");
}

std::string AIAction::instruction() const {
    switch (kind) {
    case Kind::translate:
        return "Translate the page content into " + payload + ". Preserve the structure; do not add commentary.";
    case Kind::ask:
        return "Answer this question using the page content: " + payload;
    case Kind::summarize:
        return "Summarize the page in a few short paragraphs, then list the key points.";
    case Kind::explain:
        return "Explain what this page is about in plain language, defining any technical terms it relies on.";
    case Kind::extractTables:
        return "Extract every table or tabular data set found in the page as Markdown tables. If there is none, say so.";
    case Kind::organize:
        return "Organize the page into research notes: topic, main claims, evidence given, open questions, and "
               "suggested follow-up searches.";
    }
    return {};
}

}  // namespace quarn
