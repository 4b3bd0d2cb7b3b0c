#pragma once

// Character and address tests shared by the Markdown reader's parts.
#include <QString>
#include <QStringView>
#include <optional>

namespace vexa::markdown_text {

// A letter or digit of any script, or an underscore, ending just before / starting at `p`.
bool isWordCharBefore(const QString& text, qsizetype p);
bool isWordCharAt(const QString& text, qsizetype p);
// Percent-escapes decoded as UTF-8; absent for a broken escape or bytes that are not UTF-8.
std::optional<QString> percentDecoded(const QString& text);
bool hasControl(const QString& text);
// An http or https address with a non-empty host; the caller has ruled out white space and
// broken percent-escapes.
bool webAddressShape(QStringView text);
// Scheme and host in lower case, the rest as written.
QString normalizedWebAddress(const QString& address);

}  // namespace vexa::markdown_text
