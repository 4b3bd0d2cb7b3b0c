// Prints the colour of one pixel of an X window as "#rrggbb": `window_pixel <window id> <x> <y>`;
// `window_pixel <window id> --save <file.png>` saves the whole window instead.
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <cstdio>

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "xcb");
  QGuiApplication application(argc, argv);
  if (argc != 4) return 2;
  bool ok = false;
  const WId window = QString::fromLatin1(argv[1]).toULongLong(&ok, 0);
  if (!ok || !QGuiApplication::primaryScreen()) return 2;
  const QImage image = QGuiApplication::primaryScreen()->grabWindow(window).toImage();
  if (QString::fromLatin1(argv[2]) == QLatin1String("--save")) return image.save(QString::fromLocal8Bit(argv[3])) ? 0 : 1;
  const int x = std::atoi(argv[2]);
  const int y = std::atoi(argv[3]);
  if (image.isNull() || !image.valid(x, y)) return 1;
  std::printf("%s\n", qPrintable(QColor(image.pixel(x, y)).name()));
  return 0;
}
