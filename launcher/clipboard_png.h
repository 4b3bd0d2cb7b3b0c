#pragma once

#include <QByteArray>
#include <optional>

namespace vexa {

// PNG images on the system clipboard (QClipboard): the application's image copy and paste.

// Puts the image on the clipboard; false when the bytes are not a PNG image.
bool writeClipboardPng(const QByteArray& png);

// The clipboard's image as PNG: the offered PNG bytes as they are, else any image Qt can read
// there, encoded as PNG; nothing when the clipboard holds no image.
std::optional<QByteArray> readClipboardPng();

}  // namespace vexa
