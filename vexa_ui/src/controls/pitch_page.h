#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QLabel;
class QScrollArea;

namespace vexa {

class DotGrid;

// Where the text column and the preview go for a page of W × H (H none: unbounded).
struct PitchLayout {
  bool sideBySide = false;
  double textWidth = 0;
  bool largeHeadline = false;
  double topInset = 48;
  static PitchLayout of(double width, std::optional<double> height);
};

// The page that introduces a feature not set up yet, with a preview picture over a dotted backdrop.
class PitchPage : public QWidget {
  Q_OBJECT

 public:
  struct Config {
    QString eyebrow;
    QString headline;
    QString body;
    QString pillsLeadIn;
    std::vector<std::pair<QChar, QString>> pills;
    QString primaryKey;
    QString primaryLabel;
    std::function<void()> primaryAction;
    QWidget* secondary = nullptr;
    QWidget* extra = nullptr;
    std::optional<QString> notice;
    QWidget* preview = nullptr;
    QString previewCaption;
  };
  explicit PitchPage(Config config, QWidget* parent = nullptr);
  const PitchLayout& layoutNow() const { return layout_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();
  PitchLayout layout_;
  DotGrid* backdrop_;
  QScrollArea* scroll_;
  QWidget* text_;
  QWidget* previewSlot_;
  QWidget* canvas_;
  QLabel* headline_;
};

// "How it works" with numbered steps.
class PitchSteps : public QWidget {
  Q_OBJECT

 public:
  PitchSteps(const QStringList& steps, const std::optional<QString>& footnote, QWidget* parent = nullptr);
};

enum class PitchDeviceState { connected, connecting, off };

class PitchDevice : public QWidget {
  Q_OBJECT

 public:
  PitchDevice(const QString& name, PitchDeviceState state, const QString& detail, QWidget* trailing = nullptr,
              QWidget* parent = nullptr);
};

// A titled list of devices; more than four show three and a "more" button.
class PitchDevices : public QWidget {
  Q_OBJECT

 public:
  PitchDevices(const QString& title, QList<PitchDevice*> devices, std::function<void()> more, QWidget* parent = nullptr);
};

// The upper-case section heading with an optional count.
QWidget* pitchSectionHeading(const QString& heading, std::optional<int> count, QWidget* parent);

}  // namespace vexa
