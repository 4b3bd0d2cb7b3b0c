#pragma once

#include <QAbstractButton>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace vexa {

// One sync button of a repository header (Fetch, Pull, Push) with its count badge.
class SyncBadgeAction : public QAbstractButton {
  Q_OBJECT

 public:
  SyncBadgeAction(const QString& label, QChar icon, std::optional<int> count, std::function<void()> action,
                  const QString& tooltip, bool labelled, QWidget* parent = nullptr);
  // "99+" above 99; empty when no badge shows.
  static QString badgeText(std::optional<int> count);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString label_;
  QChar icon_;
  std::optional<int> count_;
  bool labelled_;
};

// Sync buttons in a row; labelled rows put a thin divider between them.
class SyncActions : public QWidget {
  Q_OBJECT

 public:
  SyncActions(QList<QWidget*> actions, bool labelled, QWidget* parent = nullptr);
  int dividerCount() const { return dividers_; }

 private:
  int dividers_ = 0;
};

}  // namespace vexa
