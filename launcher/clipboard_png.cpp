#include "launcher/clipboard_png.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

namespace vexa {
namespace {

const QString kPngType = QStringLiteral("image/png");

}  // namespace

bool writeClipboardPng(const QByteArray& png) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  const QImage image = QImage::fromData(png, "PNG");
  if (!clipboard || image.isNull()) return false;
  auto* data = new QMimeData;
  // The original bytes for PNG readers; the image for programs that ask for other forms.
  data->setData(kPngType, png);
  data->setImageData(image);
  clipboard->setMimeData(data);
  return true;
}

std::optional<QByteArray> readClipboardPng() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
  if (!data) return std::nullopt;
  if (data->hasFormat(kPngType)) {
    QByteArray png = data->data(kPngType);
    if (!png.isEmpty()) return png;
  }
  if (!data->hasImage()) return std::nullopt;
  const QImage image = qvariant_cast<QImage>(data->imageData());
  if (image.isNull()) return std::nullopt;
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) return std::nullopt;
  return png;
}

}  // namespace vexa
