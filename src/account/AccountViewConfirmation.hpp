#pragma once

#include "base/Json.hpp"

#include <span>
#include <string>

namespace quarn {

// The destructive account actions that the account pane asks about first,
// named by their case names ("signOutEverywhere", "erase", "delete");
// enumFromText gives no case for any other text.
enum class AccountViewConfirmation { signOutEverywhere, erase, deleteAccount };

inline constexpr EnumCase<AccountViewConfirmation> kAccountViewConfirmationCases[] = {
    {AccountViewConfirmation::signOutEverywhere, "signOutEverywhere"},
    {AccountViewConfirmation::erase, "erase"},
    {AccountViewConfirmation::deleteAccount, "delete"},
};
constexpr std::span<const EnumCase<AccountViewConfirmation>> enumCases(AccountViewConfirmation) {
    return kAccountViewConfirmationCases;
}

// What the confirmation dialog of a case says, localised.
struct ConfirmationTexts {
    std::string title;
    std::string message;
    std::string action;  // the one destructive button
};
ConfirmationTexts confirmationTexts(AccountViewConfirmation confirmation);

}  // namespace quarn
