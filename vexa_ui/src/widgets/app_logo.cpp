#include "vexa_ui/src/widgets/app_logo.h"

#include <QBuffer>
#include <QCoroTask>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <map>

#include "vexa_chat/src/base/failure.h"

namespace vexa {

namespace {

constexpr int kBaseSize = 22;

std::map<int, QImage>& cache() {
  static std::map<int, QImage> images;
  return images;
}

QByteArray readBuiltIn(const QString& name) {
  QFile file(QStringLiteral(":/") + name);
  if (!file.open(QIODevice::ReadOnly)) throw StateError(QStringLiteral("Unable to load asset: ") + name);
  return file.readAll();
}

}  // namespace

AppLogo::AppLogo(int size, QWidget* parent) : QWidget(parent), size_(size) {
  setFixedSize(size, size);
  setAttribute(Qt::WA_TranslucentBackground);
}

QString AppLogo::assetName(int density) {
  return QStringLiteral("assets/icons/logo-%1.png").arg(kBaseSize * density);
}

int AppLogo::densityFor(double devicePixelRatio, int size) {
  const double wanted = std::ceil(devicePixelRatio * size / kBaseSize);
  return std::clamp(static_cast<int>(wanted), 1, 3);
}

std::optional<QImage> AppLogo::cached(int density) {
  auto it = cache().find(density);
  if (it == cache().end()) return std::nullopt;
  return it->second;
}

void AppLogo::clearCache() { cache().clear(); }

QCoro::Task<void> AppLogo::load() { return load(readBuiltIn); }

QCoro::Task<void> AppLogo::load(AssetReader reader) {
  for (int density = 1; density <= 3; ++density) {
    if (cache().count(density)) continue;
    const QString name = assetName(density);
    const QByteArray bytes = reader(name);
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // The reader is released when this scope ends, decoded or not.
    QImageReader decoder(&buffer);
    QImage image = decoder.read();  // the first frame
    if (image.isNull()) {
      throw FormatError(QStringLiteral("Unable to decode %1: %2").arg(name, decoder.errorString()));
    }
    cache()[density] = std::move(image);
  }
  co_return;
}

void AppLogo::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The pixels per logical pixel where the logo lands: the device's ratio, or the scale of the
  // painter rendering into an image of another ratio.
  const double scale = std::abs(painter.deviceTransform().m11());
  const double ratio = scale > 0 ? scale : painter.device()->devicePixelRatioF();
  const std::optional<QImage> image = cached(densityFor(ratio > 0 ? ratio : 1.0, size_));
  if (!image) return;
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRect target((width() - size_) / 2, (height() - size_) / 2, size_, size_);
  painter.drawImage(target, *image);
}

}  // namespace vexa
