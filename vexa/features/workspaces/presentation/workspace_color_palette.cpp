#include "vexa/features/workspaces/presentation/workspace_color_palette.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "vexa/features/workspaces/domain/workspace_colors.h"
#include "vexa_ui/src/controls/app_dialogs.h"
#include "vexa_ui/src/controls/app_glyphs.h"
#include "vexa_ui/src/controls/small_controls.h"
#include "vexa_ui/src/theme/theme_data.h"
#include "vexa_ui/src/widgets/control_colors.h"

namespace vexa {

namespace {

QColor argb(qint64 color) { return QColor::fromRgba(QRgb(quint32(color))); }

QColor warningColor(const QWidget* widget) {
  const ThemeRef theme = themeOf(widget);
  if (theme && theme->status) return theme->status->warning.toQColor();
  return argb(0xFFD9A45C);
}

}  // namespace

QPixmap workspaceSwatch(qint64 color, bool selected, int size, const QColor& ring) {
  const qreal ratio = 2.0;
  QPixmap pixmap(QSize(size, size) * ratio);
  pixmap.setDevicePixelRatio(ratio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(argb(color));
  painter.drawEllipse(QRectF(0, 0, size, size));
  if (selected) {
    painter.setPen(QPen(ring, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(1, 1, size - 2, size - 2));
    // A check mark 14 pixels high, black at 87 %.
    QPainterPath check;
    const qreal c = size / 2.0;
    check.moveTo(c - 5, c);
    check.lineTo(c - 1.5, c + 3.5);
    check.lineTo(c + 5, c - 4);
    painter.setPen(QPen(QColor(0, 0, 0, 222), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(check);
  }
  return pixmap;
}

WorkspaceColorPalette::WorkspaceColorPalette(qint64 current, std::function<void(qint64)> onChange, QString* hex,
                                             QWidget* parent)
    : QWidget(parent), current_(current), onChange_(std::move(onChange)), hex_(hex) {
  setObjectName(QStringLiteral("workspace-color-palette"));
  setFixedWidth(268);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  auto* swatches = new QWidget(this);
  swatches->setObjectName(QStringLiteral("workspace-palette"));
  auto* grid = new QGridLayout(swatches);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(4);
  const ControlColors colors = controlColors(this);
  int index = 0;
  for (const WorkspaceColor& entry : workspaceColors()) {
    auto* button = new QToolButton(swatches);
    button->setObjectName(QStringLiteral("workspace-color-") + entry.name);
    button->setToolTip(entry.name);
    button->setAccessibleName(entry.name);
    button->setAutoRaise(true);
    button->setFixedSize(30, 30);
    button->setIconSize(QSize(22, 22));
    button->setCheckable(true);
    button->setChecked(entry.argb == current_);
    button->setIcon(workspaceSwatch(entry.argb, entry.argb == current_, 22, colors.onSurface));
    button->setEnabled(bool(onChange_));
    const qint64 value = entry.argb;
    connect(button, &QToolButton::clicked, this, [this, value] {
      if (onChange_) onChange_(value);
    });
    grid->addWidget(button, index / 8, index % 8);
    ++index;
  }
  column->addWidget(swatches);

  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  preview_ = new QLabel(this);
  preview_->setObjectName(QStringLiteral("workspace-color-preview"));
  row->addWidget(preview_);
  field_ = new QLineEdit(*hex_, this);
  field_->setObjectName(QStringLiteral("workspace-color-hex"));
  field_->setPlaceholderText(QStringLiteral("#RRGGBB"));
  field_->setMaxLength(7);
  row->addWidget(field_, 1);
  use_ = new QPushButton(QStringLiteral("Use"), this);
  use_->setObjectName(QStringLiteral("workspace-color-use"));
  use_->setProperty("variant", QStringLiteral("text"));
  use_->setAutoDefault(false);
  row->addWidget(use_);
  column->addLayout(row);
  warning_ = plainLabel(QString(), 12, 400, warningColor(this), this);
  warning_->setObjectName(QStringLiteral("workspace-color-warning"));
  warning_->setWordWrap(true);
  column->addWidget(warning_);
  connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) {
    *hex_ = text;
    hexChanged();
  });
  connect(field_, &QLineEdit::returnPressed, this, &WorkspaceColorPalette::use);
  connect(use_, &QPushButton::clicked, this, &WorkspaceColorPalette::use);
  hexChanged();
}

void WorkspaceColorPalette::hexChanged() {
  const std::optional<qint64> parsed = parseWorkspaceColor(field_->text());
  preview_->setPixmap(workspaceSwatch(parsed.value_or(current_)));
  use_->setEnabled(onChange_ && parsed && *parsed != current_);
  const std::optional<QString> warning = parsed ? workspaceColorWarning(*parsed) : std::nullopt;
  warning_->setText(warning.value_or(QString()));
  warning_->setVisible(warning.has_value());
}

void WorkspaceColorPalette::use() {
  const std::optional<qint64> parsed = parseWorkspaceColor(field_->text());
  if (parsed && onChange_) onChange_(*parsed);
}

namespace {

class WorkspaceNameDialog : public QDialog {
 public:
  WorkspaceNameDialog(const QString& name, qint64 color, bool create, QWidget* parent)
      : QDialog(parent), color_(color), hex_(workspaceColorHex(color)) {
    setObjectName(QStringLiteral("workspace-name-dialog"));
    setWindowTitle(create ? QStringLiteral("New workspace") : QStringLiteral("Edit workspace"));
    setModal(true);
    auto* column = new QVBoxLayout(this);
    column->addWidget(plainLabel(windowTitle(), 20, 600, TextRole::onSurface, this));
    name_ = new QLineEdit(name, this);
    name_->setObjectName(QStringLiteral("workspace-name"));
    name_->setPlaceholderText(QStringLiteral("Work, Personal, Open source…"));
    name_->setMaxLength(80);
    name_->setFixedWidth(380);
    column->addWidget(new LabeledField(QStringLiteral("Name"), name_, this));
    column->addSpacing(12);
    paletteHost_ = new QVBoxLayout;
    column->addWidget(new LabeledField(QStringLiteral("Color"), makeHost(), this));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("workspace-name-cancel"));
    cancel->setAutoDefault(false);
    confirm_ = new QPushButton(create ? QStringLiteral("Create workspace") : QStringLiteral("Save"), this);
    confirm_->setObjectName(QStringLiteral("workspace-name-confirm"));
    confirm_->setProperty("variant", QStringLiteral("filled"));
    buttons->addWidget(cancel);
    buttons->addWidget(confirm_);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(confirm_, &QPushButton::clicked, this, [this] {
      if (!name_->text().trimmed().isEmpty()) accept();
    });
    connect(name_, &QLineEdit::textChanged, this, [this] { confirm_->setEnabled(!name_->text().trimmed().isEmpty()); });
    confirm_->setEnabled(!name.trimmed().isEmpty());
    new EscapeCloses(this);
    buildPalette();
    name_->setFocus(Qt::OtherFocusReason);
  }
  QString name() const { return name_->text().trimmed(); }
  qint64 color() const { return color_; }

 private:
  QWidget* makeHost() {
    auto* host = new QWidget(this);
    host->setLayout(paletteHost_);
    paletteHost_->setContentsMargins(0, 0, 0, 0);
    return host;
  }
  void buildPalette() {
    if (palette_) palette_->deleteLater();
    auto choose = [this](qint64 chosen) {
      color_ = chosen;
      hex_ = workspaceColorHex(chosen);
      // Rebuilt after the press that chose it has returned.
      QMetaObject::invokeMethod(this, [this] { buildPalette(); }, Qt::QueuedConnection);
    };
    palette_ = new WorkspaceColorPalette(color_, choose, &hex_, this);
    paletteHost_->addWidget(palette_);
  }

  qint64 color_;
  QString hex_;
  QLineEdit* name_ = nullptr;
  QPushButton* confirm_ = nullptr;
  QVBoxLayout* paletteHost_ = nullptr;
  QPointer<WorkspaceColorPalette> palette_;
};

}  // namespace

QCoro::Task<std::optional<std::pair<QString, qint64>>> askWorkspaceName(QWidget* context, QString name, qint64 color,
                                                                         bool create) {
  auto* dialog = new WorkspaceNameDialog(name, color, create, context ? context->window() : nullptr);
  QPointer<WorkspaceNameDialog> alive(dialog);
  std::optional<std::pair<QString, qint64>> answer;
  // Read before the dialog deletes itself on close.
  QObject::connect(dialog, &QDialog::accepted, dialog, [dialog, &answer] { answer.emplace(dialog->name(), dialog->color()); });
  co_await openDialog(dialog);
  co_return answer;
}

}  // namespace vexa
