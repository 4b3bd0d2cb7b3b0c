#include "vexa_ui/src/controls/workbench_chrome.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "vexa_ui/src/controls/app_glyphs.h"
#include "vexa_ui/src/theme/app_theme_tokens.h"
#include "vexa_ui/src/theme/file_type_style.h"
#include "vexa_ui/src/theme/theme_data.h"
#include "vexa_ui/src/widgets/app_logo.h"
#include "vexa_ui/src/widgets/control_colors.h"
#include "vexa_ui/src/widgets/custom_tooltip.h"
#include "vexa_ui/src/widgets/theme_menu_button.h"

namespace vexa {

// --- names ---

QString WorkbenchAreaPresentation::label(WorkbenchArea area) {
  switch (area) {
    case WorkbenchArea::repository: return QStringLiteral("Repository");
    case WorkbenchArea::pipelines: return QStringLiteral("Pipelines");
    case WorkbenchArea::requests: return QStringLiteral("Requests");
    case WorkbenchArea::agents: return QStringLiteral("Agents");
    case WorkbenchArea::chat: return QStringLiteral("Chat");
    case WorkbenchArea::phone: return QStringLiteral("Phone");
    case WorkbenchArea::hosts: return QStringLiteral("Hosts");
  }
  return {};
}

QString WorkbenchAreaPresentation::name(WorkbenchArea area) { return label(area).toLower(); }

QChar WorkbenchAreaPresentation::icon(WorkbenchArea area) {
  switch (area) {
    case WorkbenchArea::repository: return QChar(0xe2c7);  // folder
    case WorkbenchArea::pipelines: return QChar(0xe86a);   // cached
    case WorkbenchArea::requests: return QChar(0xea60);    // merge
    case WorkbenchArea::agents: return QChar(0xe8b8);      // settings
    case WorkbenchArea::chat: return QChar(0xe0b7);        // chat
    case WorkbenchArea::phone: return QChar(0xe325);       // smartphone
    case WorkbenchArea::hosts: return QChar(0xe875);       // dns
  }
  return {};
}

std::vector<WorkbenchArea> WorkbenchAreaPresentation::all() {
  return {WorkbenchArea::repository, WorkbenchArea::pipelines, WorkbenchArea::requests, WorkbenchArea::agents,
          WorkbenchArea::chat,       WorkbenchArea::phone,     WorkbenchArea::hosts};
}

QString WorkbenchSectionPresentation::label(WorkbenchSection section) {
  static const char* labels[] = {"Changes",  "History",  "Cleanup", "Pipelines", "Requests", "Sessions",
                                 "Activity", "Profiles", "Chat",    "Phone",     "Hosts"};
  return QLatin1String(labels[int(section)]);
}

QString WorkbenchSectionPresentation::name(WorkbenchSection section) { return label(section).toLower(); }

QString workbenchCountText(int count) { return count >= 1000 ? QStringLiteral("999+") : QString::number(count); }

namespace {

QToolButton* iconButton(QChar icon, const QString& tip, QWidget* parent, double size = 18) {
  auto* button = new QToolButton(parent);
  button->setAutoRaise(true);
  QFont font(iconFontFamily());
  font.setPixelSize(int(size));
  button->setFont(font);
  button->setText(QString(icon));
  button->setAccessibleName(tip);
  if (!tip.isEmpty()) CustomTooltip::attach(button, tip);
  return button;
}

class VerticalRule : public QWidget {
 public:
  VerticalRule(QColor color, QWidget* parent) : QWidget(parent), color_(color) { setFixedWidth(1); }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), color_); }

 private:
  QColor color_;
};

// The crumb's row: icon, label (last crumb emphasised), status glyph.
QWidget* crumbRow(const WorkbenchCrumb& crumb, bool last, bool compact, QWidget* parent) {
  const ControlColors colors = controlColors(parent);
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  if (!crumb.icon.isNull()) {
    layout->addWidget(new GlyphIcon(crumb.icon, 16, colors.onSurfaceVariant, row));
    layout->addSpacing(8);
  }
  auto* label = plainLabel(crumb.label, 13, last ? 600 : 400, last ? TextRole::onSurface : TextRole::secondary, row);
  label->setMaximumWidth(compact ? 110 : 155);
  label->setText(QFontMetrics(label->font()).elidedText(crumb.label, Qt::ElideRight, compact ? 110 : 155));
  layout->addWidget(label);
  if (crumb.statusGlyph) {
    if (QWidget* glyphView = crumb.statusGlyph()) {
      layout->addSpacing(4);
      glyphView->setParent(row);
      layout->addWidget(glyphView);
    }
  }
  return row;
}

}  // namespace

// --- header ---

double WorkbenchHeader::heightFor(double textScale) { return 56 * std::clamp(textScale, 1.0, 1.5); }

WorkbenchHeader::WorkbenchHeader(Config config, QWidget* parent) : QWidget(parent), config_(std::move(config)) {
  setObjectName(QStringLiteral("workbench-header"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 1);
  column->setSpacing(0);
  if (config_.brandWidthChanged) {
    connect(config_.brandWidthChanged, &WorkbenchBrandWidth::changed, this, [this] { sizeBrand(); });
  }
}

void WorkbenchHeader::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int w = event->size().width();
  const bool wide = w >= 1200;
  const bool compact = w < 720;
  if (!built_ || wide != wide_ || compact != compact_) {
    wide_ = wide;
    compact_ = compact;
    rebuild();
  }
}

void WorkbenchHeader::sizeBrand() {
  if (!brand_) return;
  double width = compact_ ? 46 : 160;
  if (wide_) width = (config_.brandWidth ? config_.brandWidth() : std::nullopt).value_or(220);
  brand_->setFixedWidth(int(std::lround(width)));
}

void WorkbenchHeader::rebuild() {
  built_ = true;
  delete row_;
  const ControlColors colors = controlColors(this);
  row_ = new QWidget(this);
  auto* row = new QHBoxLayout(row_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  // Brand.
  brand_ = new QWidget(row_);
  auto* brandLayout = new QHBoxLayout(brand_);
  brandLayout->setContentsMargins(compact_ ? 4 : 8, 0, compact_ ? 4 : 8, 0);
  auto* brand = new WorkbenchBrand(compact_, config_.mainMenuEntries, config_.onMainMenu, brand_);
  brandLayout->addWidget(brand, 0, Qt::AlignLeft | Qt::AlignVCenter);
  brand_->setObjectName(QStringLiteral("workbench-brand"));
  sizeBrand();
  row->addWidget(brand_);
  // Divider when wide, else the sidebar button.
  if (wide_) {
    row->addWidget(new VerticalRule(config_.dividers ? themeOf(this)->scheme.outlineVariant.toQColor() : QColor(Qt::transparent), row_));
  } else {
    auto* sidebar = iconButton(QChar(glyph::menu), QStringLiteral("Projects, worktrees and branches"), row_);
    sidebar->setObjectName(QStringLiteral("workbench-sidebar"));
    if (config_.onSidebar) connect(sidebar, &QToolButton::clicked, this, config_.onSidebar);
    row->addWidget(sidebar);
  }
  // Crumbs: compact headers show the last two.
  auto* trail = new QWidget(row_);
  auto* trailLayout = new QHBoxLayout(trail);
  trailLayout->setContentsMargins(4, 0, 4, 0);
  trailLayout->setSpacing(0);
  size_t first = 0;
  if (compact_ && config_.crumbs.size() > 2) first = config_.crumbs.size() - 2;
  for (size_t i = first; i < config_.crumbs.size(); ++i) {
    const WorkbenchCrumb& crumb = config_.crumbs[i];
    const bool last = i + 1 == config_.crumbs.size();
    if (i > first) trailLayout->addWidget(new GlyphIcon(QChar(glyph::chevronRight), 14, colors.secondaryText, trail));
    QWidget* shown = nullptr;
    const QString tip = crumb.tooltip.value_or(crumb.label);
    if (crumb.opensMenu()) {
      AppMenuButton::Options options;
      options.semanticLabel = tip;
      options.builder = [crumb, last, compact = compact_](QWidget* parent, std::function<void()> onPressed) -> QWidget* {
        auto* button = new QPushButton(parent);
        button->setProperty("variant", QStringLiteral("text"));
        auto* inner = new QHBoxLayout(button);
        inner->setContentsMargins(8, 0, 8, 0);
        inner->addWidget(crumbRow(crumb, last, compact, button));
        button->setMinimumWidth(inner->sizeHint().width());
        if (onPressed) QObject::connect(button, &QPushButton::clicked, button, onPressed);
        return button;
      };
      shown = makeAppMenuButton<QString>(crumb.menuEntries, crumb.onSelected, options, trail);
    } else {
      shown = new QWidget(trail);
      auto* bare = new QHBoxLayout(shown);
      bare->setContentsMargins(8, 0, 8, 0);
      bare->addWidget(crumbRow(crumb, last, compact_, shown));
    }
    shown->setObjectName(QStringLiteral("crumb-%1").arg(config_.crumbs.size() - 1 - i));
    CustomTooltip::attach(shown, tip);
    trailLayout->addWidget(shown);
  }
  trailLayout->addStretch(1);
  auto* scroller = new QScrollArea(row_);
  scroller->setFrameShape(QFrame::NoFrame);
  scroller->setWidgetResizable(true);
  scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroller->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  scroller->setWidget(trail);
  // The trail scrolls rather than pushing the actions out of the header.
  scroller->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(scroller, 1);
  if (config_.operationStatus) {
    if (QWidget* status = config_.operationStatus()) {
      status->setParent(row_);
      row->addWidget(status);
    }
  }
  // Search.
  const bool searchable = !config_.searchUnavailable.has_value();
  QAbstractButton* search = nullptr;
  if (compact_) {
    search = iconButton(QChar(glyph::search), config_.searchUnavailable.value_or(QStringLiteral("Search files")), row_);
  } else {
    auto* button = new QPushButton(QStringLiteral("Search files"), row_);
    if (config_.searchUnavailable) CustomTooltip::attach(button, *config_.searchUnavailable);
    search = button;
  }
  search->setObjectName(QStringLiteral("workbench-search"));
  search->setEnabled(searchable);
  if (config_.onSearch) connect(search, &QAbstractButton::clicked, this, config_.onSearch);
  row->addWidget(search);
  if (!compact_) row->addSpacing(4);
  for (const auto& make : config_.trailing) {
    if (QWidget* action = make()) {
      action->setParent(row_);
      row->addWidget(action);
    }
  }
  row->addSpacing(4);
  static_cast<QVBoxLayout*>(layout())->addWidget(row_, 1);
}

void WorkbenchHeader::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const ThemeRef theme = themeOf(this);
  painter.fillRect(rect(), AppThemeTokens(*theme).chromeColor().toQColor());
  if (config_.dividers) painter.fillRect(QRect(0, height() - 1, width(), 1), theme->scheme.outlineVariant.toQColor());
}

// --- brand ---

WorkbenchBrand::WorkbenchBrand(bool compact, std::function<std::vector<AppMenuEntry<QString>>()> entries,
                               std::function<void(const QString&)> onSelected, QWidget* parent)
    : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  AppMenuButton::Options options;
  options.semanticLabel = QStringLiteral("Main menu");
  options.key = QStringLiteral("workbench-main-menu");
  options.builder = [compact](QWidget* host, std::function<void()> onPressed) -> QWidget* {
    auto* button = new QPushButton(host);
    button->setProperty("variant", QStringLiteral("text"));
    button->setStyleSheet(QStringLiteral("QPushButton { padding: 0px; min-height: 0px; border-radius: 6px; }"));
    button->setAccessibleName(QStringLiteral("Main menu"));
    auto* inner = new QHBoxLayout(button);
    inner->setContentsMargins(4, 4, 4, 4);
    inner->setSpacing(0);
    inner->addWidget(new AppLogo(22, button));
    if (!compact) {
      inner->addSpacing(8);
      auto* name = plainLabel(QStringLiteral("vexa"), 17, 700, TextRole::onSurface, button);
      inner->addWidget(name);
      inner->addSpacing(4);
      inner->addWidget(new GlyphIcon(QChar(glyph::expandMore), 16, controlColors(host).secondaryText, button));
    }
    button->setMinimumSize(inner->sizeHint());
    if (onPressed) QObject::connect(button, &QPushButton::clicked, button, onPressed);
    return button;
  };
  auto* menu = makeAppMenuButton<QString>(entries ? entries : [] { return std::vector<AppMenuEntry<QString>>{}; },
                                          onSelected ? onSelected : [](const QString&) {}, options, this);
  CustomTooltip::attach(menu->trigger(), QStringLiteral("Main menu"));
  layout->addWidget(menu);
}

// --- rail ---

WorkbenchRailAction::WorkbenchRailAction(const QString& label, QChar icon, std::function<void()> action, bool selected,
                                         int count, QWidget* parent)
    : QAbstractButton(parent), icon_(icon), selected_(selected), count_(count) {
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_Hover);
  setAccessibleName(label);
  setAccessibleDescription(QStringLiteral("%1%2").arg(selected ? QStringLiteral("selected") : QString(),
                                                       action ? QString() : QStringLiteral(" disabled")));
  setEnabled(bool(action));
  setFixedSize(52, 44);
  setCheckable(true);
  setChecked(selected);
  CustomTooltip::attach(this, label);
  if (action) connect(this, &QAbstractButton::clicked, this, [this, action] {
    setChecked(selected_);
    action();
  });
}

void WorkbenchRailAction::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const ThemeRef theme = themeOf(this);
  const AppThemeTokens tokens(*theme);
  const ColorScheme& s = theme->scheme;
  const QRectF cell(0, 2, 52, 40);
  if (selected_) {
    QPainterPath bar;
    bar.addRoundedRect(QRectF(-2, cell.center().y() - 11.5, 5, 23), 2, 2);
    painter.fillPath(bar, s.primary.toQColor());
  }
  const QRectF square(8, cell.top() + 2, 36, 36);
  if (selected_ || underMouse() || hasFocus()) {
    painter.setPen(hasFocus() ? QPen(s.primary.toQColor(), 1.5) : Qt::NoPen);
    painter.setBrush(selected_ ? tokens.selectedRowColor().toQColor() : theme->hoverColor.toQColor());
    painter.drawRoundedRect(square, 8, 8);
  }
  const QColor color = selected_ ? s.primary.toQColor()
                       : !isEnabled() ? s.onSurface.withAlpha(0.38).toQColor()
                                      : tokens.secondaryTextColor().toQColor();
  paintGlyph(painter, square, icon_, color, 20);
  if (count_ > 0) {
    QFont font = this->font();
    font.setPixelSize(10);
    font.setWeight(QFont::Bold);
    painter.setFont(font);
    const QString text = workbenchCountText(count_);
    const double w = std::max(16.0, QFontMetricsF(font).horizontalAdvance(text) + 8);
    // Wide counts grow to the left, inside the cell.
    const double left = std::min(square.center().x() + 2, width() - 2 - w);
    const QRectF badge(left, square.top() + 2, w, 16);
    painter.setPen(Qt::NoPen);
    painter.setBrush(s.error.toQColor());
    painter.drawRoundedRect(badge, 8, 8);
    painter.setPen(s.onError.toQColor());
    painter.drawText(badge, Qt::AlignCenter, text);
  }
}

WorkbenchRail::WorkbenchRail(Config config, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("workbench-rail"));
  setFixedWidth(52);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 8, 0, 8);
  column->setSpacing(0);
  const bool project = config.projectOpen;
  WorkbenchArea selected = config.current;
  if (!project && (selected == WorkbenchArea::pipelines || selected == WorkbenchArea::requests)) {
    selected = WorkbenchArea::repository;
  }
  auto choose = [onArea = config.onArea](WorkbenchArea area) -> std::function<void()> {
    if (!onArea) return [] {};
    return [onArea, area] { onArea(area); };
  };
  auto add = [&](WorkbenchArea area, const QString& label, bool enabled, int count) {
    auto* cell = new WorkbenchRailAction(label, WorkbenchAreaPresentation::icon(area),
                                         enabled ? choose(area) : std::function<void()>(), area == selected, count, this);
    cell->setObjectName(QStringLiteral("rail-") + WorkbenchAreaPresentation::name(area));
    column->addWidget(cell);
  };
  const QString later = QStringLiteral(" · open a project first");
  add(WorkbenchArea::repository, project ? QStringLiteral("Repository") : QStringLiteral("Repository · Home"), true, 0);
  add(WorkbenchArea::pipelines, project ? QStringLiteral("Pipelines") : QStringLiteral("Pipelines") + later, project, 0);
  const int n = config.waitingReviews;
  add(WorkbenchArea::requests,
      !project ? QStringLiteral("Requests") + later
      : n > 0  ? QStringLiteral("Requests · %1 waiting for your review").arg(n)
               : QStringLiteral("Pull and merge requests"),
      project, project ? n : 0);
  if (config.hasAgentsInbox || project) {
    add(WorkbenchArea::agents, QStringLiteral("Agents · %1 unread threads").arg(config.unreadThreads), true,
        config.unreadThreads);
    add(WorkbenchArea::chat, QStringLiteral("Chat"), true, 0);
  }
  column->addStretch(1);
  if (config.phoneAvailable) add(WorkbenchArea::phone, QStringLiteral("Phone"), true, 0);
  if (config.hostsAvailable) add(WorkbenchArea::hosts, QStringLiteral("Hosts"), true, 0);
  auto* themeButton = new ThemeMenuButton(config.theme, config.onTheme ? config.onTheme : [](ThemePreference) {},
                                          config.onAppearance ? config.onAppearance : [] {}, this);
  column->addWidget(themeButton, 0, Qt::AlignHCenter);
  new CustomTooltipScope(this, true);
}

WorkbenchRailAction* WorkbenchRail::cell(WorkbenchArea area) const {
  return findChild<WorkbenchRailAction*>(QStringLiteral("rail-") + WorkbenchAreaPresentation::name(area));
}

void WorkbenchRail::paintEvent(QPaintEvent*) {
  QPainter(this).fillRect(rect(), AppThemeTokens(*themeOf(this)).chromeColor().toQColor());
}

// --- tab ---

WorkbenchTab::WorkbenchTab(WorkbenchSection section, bool selected, std::function<void()> onTap, int count,
                           std::optional<QString> countTooltip, bool alert, QWidget* parent)
    : QAbstractButton(parent), section_(section), selected_(selected), count_(count), alert_(alert) {
  const QString label = WorkbenchSectionPresentation::label(section);
  setObjectName(QStringLiteral("tab-") + WorkbenchSectionPresentation::name(section));
  setText(label);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_Hover);
  setFixedHeight(42);
  if (count_ >= 1) {
    const QString tip = countTooltip.value_or(workbenchCountText(count_));
    setAccessibleName(label + QStringLiteral(", ") + (countTooltip ? *countTooltip : QString::number(count_)));
    CustomTooltip::attach(this, tip);
  } else {
    setAccessibleName(label);
  }
  if (onTap) connect(this, &QAbstractButton::clicked, this, onTap);
}

QSize WorkbenchTab::sizeHint() const {
  QFont font = this->font();
  font.setPixelSize(13);
  font.setWeight(QFont::DemiBold);
  int w = 32 + QFontMetrics(font).horizontalAdvance(text());
  if (count_ >= 1) w += 8 + std::max(22, QFontMetrics(font).horizontalAdvance(workbenchCountText(count_)) + 8);
  return {w, 42};
}

void WorkbenchTab::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const ThemeRef theme = themeOf(this);
  const AppThemeTokens tokens(*theme);
  const ColorScheme& s = theme->scheme;
  if (underMouse() || hasFocus()) painter.fillRect(rect(), theme->hoverColor.toQColor());
  if (selected_) painter.fillRect(QRect(0, height() - 2, width(), 2), s.primary.toQColor());
  QFont font = this->font();
  font.setPixelSize(13);
  font.setWeight(selected_ ? QFont::DemiBold : QFont::Medium);
  painter.setFont(font);
  painter.setPen(selected_ ? s.primary.toQColor() : tokens.secondaryTextColor().toQColor());
  const int textWidth = QFontMetrics(font).horizontalAdvance(text());
  painter.drawText(QRect(16, 0, textWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
  if (count_ >= 1) {
    QFont chipFont = this->font();
    chipFont.setPixelSize(11);
    chipFont.setWeight(QFont::DemiBold);
    const QString chipText = workbenchCountText(count_);
    const double w = std::max(22.0, QFontMetricsF(chipFont).horizontalAdvance(chipText) + 8);
    const QRectF chip(16 + textWidth + 8, (height() - 18) / 2.0, w, 18);
    painter.setPen(Qt::NoPen);
    painter.setBrush(alert_ ? s.errorContainer.toQColor() : tokens.controlColor().toQColor());
    painter.drawRoundedRect(chip, 4, 4);
    painter.setFont(chipFont);
    painter.setPen(alert_ ? s.onErrorContainer.toQColor() : tokens.secondaryTextColor().toQColor());
    painter.drawText(chip, Qt::AlignCenter, chipText);
  }
}

// --- area menu ---

std::vector<AppMenuEntry<WorkbenchArea>> WorkbenchAreaMenu::entries(WorkbenchArea current, bool projectOpen,
                                                                    bool phoneAvailable, bool hostsAvailable) {
  std::vector<AppMenuEntry<WorkbenchArea>> out;
  for (WorkbenchArea area : WorkbenchAreaPresentation::all()) {
    if (area == WorkbenchArea::phone && !phoneAvailable) continue;
    if (area == WorkbenchArea::hosts && !hostsAvailable) continue;
    AppMenuItem<WorkbenchArea> item;
    item.value = area;
    item.label = area == WorkbenchArea::repository && !projectOpen ? QStringLiteral("Home")
                                                                    : WorkbenchAreaPresentation::label(area);
    const QChar icon = WorkbenchAreaPresentation::icon(area);
    item.leading = [icon] { return new GlyphIcon(icon, 16, QColor(Qt::gray)); };
    item.enabled = projectOpen || (area != WorkbenchArea::pipelines && area != WorkbenchArea::requests);
    item.checked = area == current;
    item.key = QStringLiteral("area-") + WorkbenchAreaPresentation::name(area);
    out.push_back(std::move(item));
  }
  return out;
}

WorkbenchAreaMenu::WorkbenchAreaMenu(WorkbenchArea current, std::function<void(WorkbenchArea)> onArea,
                                     bool projectOpen, bool phoneAvailable, bool hostsAvailable, QWidget* parent)
    : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  AppMenuButton::Options options;
  options.key = QStringLiteral("compact-sections");
  options.semanticLabel = QStringLiteral("Sections");
  const QString label = WorkbenchAreaPresentation::label(current);
  options.builder = [current, label](QWidget* host, std::function<void()> onPressed) -> QWidget* {
    const ControlColors colors = controlColors(host);
    auto* button = new QPushButton(host);
    button->setProperty("variant", QStringLiteral("text"));
    auto* inner = new QHBoxLayout(button);
    inner->setContentsMargins(12, 0, 12, 0);
    inner->setSpacing(0);
    inner->addWidget(new GlyphIcon(WorkbenchAreaPresentation::icon(current), 18, colors.primary, button));
    inner->addSpacing(8);
    inner->addWidget(plainLabel(label, 13, 500, TextRole::onSurface, button));
    inner->addSpacing(4);
    inner->addWidget(new GlyphIcon(QChar(glyph::expandMore), 16, colors.secondaryText, button));
    button->setMinimumWidth(inner->sizeHint().width());
    if (onPressed) QObject::connect(button, &QPushButton::clicked, button, onPressed);
    return button;
  };
  button_ = makeAppMenuButton<WorkbenchArea>(
      [current, projectOpen, phoneAvailable, hostsAvailable] {
        return entries(current, projectOpen, phoneAvailable, hostsAvailable);
      },
      onArea ? onArea : [](const WorkbenchArea&) {}, options, this);
  CustomTooltip::attach(button_->trigger(), QStringLiteral("Sections"));
  layout->addWidget(button_);
}

// --- panel ---

WorkbenchPanel::WorkbenchPanel(QWidget* content, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("workbench-panel"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(1, 1, 9, 9);
  if (content) layout->addWidget(content);
}

void WorkbenchPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Content is clipped to the rounded frame.
  QPainterPath path;
  path.addRoundedRect(QRectF(0, 0, width() - 8, height() - 8), 16, 16);
  if (auto* content = layout()->count() ? layout()->itemAt(0)->widget() : nullptr) {
    QPainterPath local = path.translated(-content->pos());
    content->setMask(QRegion(local.toFillPolygon().toPolygon()));
  }
}

void WorkbenchPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const ThemeRef theme = themeOf(this);
  const AppThemeTokens tokens(*theme);
  const BorderSide side = tokens.popupBorderSide();
  const QRectF frame(0.5, 0.5, width() - 8 - 1, height() - 8 - 1);
  painter.setBrush(theme->scheme.surface.toQColor());
  painter.setPen(QPen(side.color.toQColor(), side.width));
  painter.drawRoundedRect(frame, 16, 16);
}

}  // namespace vexa
