/*
 * Picks the localised texts for confirming a destructive account action, filling ConfirmationTexts
 * by position: title, message, then button label.
 */
#include "account/AccountViewConfirmation.hpp"

#include "base/I18n.hpp"

namespace quarn {

ConfirmationTexts confirmationTexts(AccountViewConfirmation confirmation) {
    // With no default label, a compiler that warns about unhandled enumerators can point out a
    // newly added case here.
    switch (confirmation) {
        case AccountViewConfirmation::signOutEverywhere:
            return {tr("Sign out of every device?"),
                    tr("Every device signed in to this account will have to sign in again with a passkey."),
                    tr("Sign Out of All Devices")};
        case AccountViewConfirmation::erase:
            return {tr("Erase the synchronized copy?"),
                    tr("History, bookmarks and tabs are removed from the server and stop synchronizing. What is on "
                       "each device stays there."),
                    tr("Erase Synchronized Data")};
        case AccountViewConfirmation::deleteAccount:
            return {tr("Delete your Quarn Browser account?"),
                    tr("The account, its passkeys, its devices and everything synchronized are deleted from the "
                       "server. This cannot be undone. Data on this device is kept."),
                    tr("Delete Account")};
    }
    // Reached only by a value outside the three enumerators; the caller then gets three empty
    // strings.
    return {};
}

}  // namespace quarn
