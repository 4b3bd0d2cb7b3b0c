#pragma once

#include <QString>

namespace vexa {

// Removes credentials in URLs ("https://user:secret@host" keeps "https://host"), token parameters
// and known token forms: the one rule for every text that is kept, logged or sent.
QString redactSecrets(const QString& text);

}  // namespace vexa
