#include "launcher/command_line.h"

#include <QStringDecoder>

namespace vexa {
namespace {

QString utf8FromBytes(const char* bytes) {
  if (!bytes || !*bytes) return {};
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder(QByteArrayView(bytes));
  if (decoder.hasError()) return {};
  return text;
}

}  // namespace

QStringList commandLineArgumentsUtf8(int argc, const char* const* argv) {
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments << utf8FromBytes(argv[i]);
  return arguments;
}

}  // namespace vexa
