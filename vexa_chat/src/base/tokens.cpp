#include "vexa_chat/src/base/tokens.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "vexa_chat/src/base/failure.h"

namespace vexa {

QByteArray randomBytes(int count) {
  QByteArray bytes(count, Qt::Uninitialized);
  if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), count) != 1) {
    throw StateError(QStringLiteral("The system's random number generator failed."));
  }
  return bytes;
}

QString randomHex(int count) { return QString::fromLatin1(randomBytes(count).toHex()); }

QString newToken() { return randomHex(32); }

bool isToken(const QString& text) {
  if (text.size() != 64) return false;
  for (QChar c : text) {
    if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) return false;
  }
  return true;
}

bool tokensEqual(const QString& a, const QString& b) {
  if (a.size() != b.size()) return false;
  if (a.isEmpty()) return true;
  return CRYPTO_memcmp(a.constData(), b.constData(), sizeof(QChar) * a.size()) == 0;
}

QString sha256Hex(const QByteArray& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.constData(), static_cast<size_t>(bytes.size()), digest, &length,
                 EVP_sha256(), nullptr) != 1) {
    throw StateError(QStringLiteral("SHA-256 could not be computed."));
  }
  return QString::fromLatin1(
      QByteArray(reinterpret_cast<const char*>(digest), static_cast<int>(length)).toHex());
}

}  // namespace vexa
