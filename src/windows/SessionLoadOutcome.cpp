/*
 * Builds the possible results of reading the last session and words the start-up note for them.
 * The factories keep the kind, the snapshot and the missing-file flag consistent, so code that
 * reads an outcome can rely on the pairings the struct describes. The note is chosen from those
 * three values alone.
 */
#include "windows/SessionLoadOutcome.hpp"

#include "base/I18n.hpp"

namespace quarn {

SessionLoadOutcome SessionLoadOutcome::loaded(SessionSnapshot snapshot) {
    // The braces fill the fields in declaration order: kind, snapshot, sessionFileWasMissing.
    // Reordering the struct's fields means changing each factory.
    return {Kind::loaded, std::move(snapshot), false};
}

SessionLoadOutcome SessionLoadOutcome::recoveredFromBackup(SessionSnapshot snapshot, bool sessionFileWasMissing) {
    return {Kind::recoveredFromBackup, std::move(snapshot), sessionFileWasMissing};
}

SessionLoadOutcome SessionLoadOutcome::empty() {
    return {Kind::empty, std::nullopt, false};
}

SessionLoadOutcome SessionLoadOutcome::corrupt() {
    return {Kind::corrupt, std::nullopt, false};
}

SessionLoadOutcome SessionLoadOutcome::unreadable(std::optional<SessionSnapshot> fromBackup) {
    return {Kind::unreadable, std::move(fromBackup), false};
}

std::optional<std::string> sessionRecoveryNote(const SessionLoadOutcome& outcome) {
    switch (outcome.kind) {
        case SessionLoadOutcome::Kind::recoveredFromBackup:
            // Both cases restored the backup; the flag just picks the wording, so that an absent
            // file is not called damaged.
            if (outcome.sessionFileWasMissing)
                return tr("The last session file was missing. An earlier copy was restored.");
            return tr("The last session file was damaged. An earlier copy was restored.");
        case SessionLoadOutcome::Kind::corrupt:
            return tr("The last session could not be read and was set aside. Starting with a new window.");
        case SessionLoadOutcome::Kind::unreadable:
            // A snapshot here came from the backup, so the note must not announce a new window.
            if (outcome.snapshot)
                return tr("The last session file could not be read and was left as it is. An earlier copy was "
                          "restored.");
            return tr("The last session could not be read and was left as it is. Starting with a new window.");
        case SessionLoadOutcome::Kind::loaded:
        // A normal load and a first start need no explanation, so they give no note.
        case SessionLoadOutcome::Kind::empty:
            break;
    }
    return std::nullopt;
}

}  // namespace quarn
