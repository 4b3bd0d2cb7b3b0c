#pragma once

#include <QByteArray>
#include <QString>

namespace vexa {

// Bytes from the cryptographically secure generator.
QByteArray randomBytes(int count);
// `count` random bytes as lowercase hexadecimal digits (2 × count of them).
QString randomHex(int count);
// A token: 64 lowercase hexadecimal digits from 32 random bytes.
QString newToken();
bool isToken(const QString& text);
// Compares two tokens in constant time (only the lengths may leak).
bool tokensEqual(const QString& a, const QString& b);
// Lowercase hexadecimal SHA-256 of bytes.
QString sha256Hex(const QByteArray& bytes);

}  // namespace vexa
