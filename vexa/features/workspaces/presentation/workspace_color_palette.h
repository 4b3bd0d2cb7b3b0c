#pragma once

#include <QCoroTask>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace vexa {

// A circle of the colour; selected adds a ring in `ring` and a check mark.
QPixmap workspaceSwatch(qint64 color, bool selected = false, int size = 22, const QColor& ring = Qt::white);

// The sixteen built-in colours and a "#RRGGBB" field, warning where a colour is hard to see. Keeps
// no colour of its own: a choice goes to `onChange`, and the owner builds it again.
class WorkspaceColorPalette : public QWidget {
  Q_OBJECT

 public:
  // The hex text is the owner's: `hex` holds it, and the palette writes edits back into it.
  WorkspaceColorPalette(qint64 current, std::function<void(qint64)> onChange, QString* hex, QWidget* parent = nullptr);
  // Chooses the colour the hex text names, when it names one and there is a change callback.
  void use();
  QLineEdit* hexField() const { return field_; }
  QPushButton* useButton() const { return use_; }
  QLabel* warning() const { return warning_; }

 private:
  void hexChanged();
  qint64 current_;
  std::function<void(qint64)> onChange_;
  QString* hex_;
  QLabel* preview_ = nullptr;
  QLineEdit* field_ = nullptr;
  QPushButton* use_ = nullptr;
  QLabel* warning_ = nullptr;
};

// Asks for the name and colour of a new workspace, or edits an existing one's. Answers the trimmed
// name and the colour, none when cancelled.
QCoro::Task<std::optional<std::pair<QString, qint64>>> askWorkspaceName(QWidget* context, QString name, qint64 color,
                                                                         bool create);

}  // namespace vexa
