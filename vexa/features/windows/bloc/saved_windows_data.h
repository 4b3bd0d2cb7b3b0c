#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "vexa/app/restoration/saved_window.h"

namespace vexa {

// The saved windows dialog's data.
struct SavedWindowsData {
  QList<SavedWindow> windows;
  QString query;
  bool busy = false;
  std::optional<QString> message;
  bool operator==(const SavedWindowsData&) const = default;
};

// Pages whose commit draft or review drafts are not empty.
int savedTextCount(const SavedWindow& window);

}  // namespace vexa
