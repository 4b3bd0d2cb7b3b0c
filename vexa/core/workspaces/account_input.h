#pragma once

#include <QString>
#include <optional>

#include "vexa/core/workspaces/account_profile.h"

namespace vexa {

// Why an account profile cannot be stored as the user entered it ("Enter a label and a valid
// author name and email.", "Enter the signing key."), or none. Both storing an account and
// importing one refuse what this refuses.
std::optional<QString> accountInputProblem(const AccountProfile& account);

}  // namespace vexa
