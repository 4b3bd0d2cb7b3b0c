#pragma once

#include <QStringList>
#include <QWidget>

namespace vexa {

// A keyboard shortcut drawn as a row of key caps that light up while the user holds the keys.
class AppKeyCaps : public QWidget {
  Q_OBJECT

 public:
  explicit AppKeyCaps(QStringList keys, bool enabled = true, QWidget* parent = nullptr);
  ~AppKeyCaps() override;

  const QStringList& keys() const { return keys_; }
  bool capsEnabled() const { return enabled_; }
  void setKeys(QStringList keys);
  void setCapsEnabled(bool enabled);

  // Whether the cap at the index shows as held.
  bool isHeld(int index) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

  // The keys held now, shared by every key-cap view of the process (empty while none exists).
  static int heldKeyCount();
  // The number of key-cap views that exist.
  static int viewCount();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QRectF capRect(int index) const;
  QFont capFont() const;

  QStringList keys_;
  bool enabled_;
};

}  // namespace vexa
