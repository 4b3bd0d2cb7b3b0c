#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

namespace QCoro {
template <typename T>
class Task;
}

namespace vexa {

// Reads one asset of the application's bundle by its name ("assets/icons/logo-22.png"); fails
// when there is none.
using AssetReader = std::function<QByteArray(const QString& name)>;

// The application logo, drawn crisply at any size from the images for pixel densities 1, 2 and
// 3, decoded once per process.
class AppLogo : public QWidget {
  Q_OBJECT

 public:
  explicit AppLogo(int size, QWidget* parent = nullptr);

  // Decodes every density image not cached yet, in order; the first failure ends the load and
  // the images decoded before stay cached. The default reader takes the built-in assets.
  static QCoro::Task<void> load();
  static QCoro::Task<void> load(AssetReader reader);
  // "assets/icons/logo-" followed by 22 × density and ".png".
  static QString assetName(int density);
  // The density whose image serves a logo of `size` logical pixels: ⌈ratio × size / 22⌉ in 1..3.
  static int densityFor(double devicePixelRatio, int size);
  static std::optional<QImage> cached(int density);
  // Forgets every decoded image (tests).
  static void clearCache();

  int logoSize() const { return size_; }
  QSize sizeHint() const override { return {size_, size_}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int size_;
};

}  // namespace vexa
