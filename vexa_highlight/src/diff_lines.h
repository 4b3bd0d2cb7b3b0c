#pragma once

#include <QStringList>
#include <optional>
#include <vector>

namespace vexa::highlight {

// The numbers of each diff line in the new and the old file, or none.
struct DiffNumbers {
  std::vector<std::optional<int>> newer;
  std::vector<std::optional<int>> older;
};

DiffNumbers numbers(const QStringList& lines);

// The text without one trailing CR.
QStringView withoutReturn(QStringView text);

// Reads "@@ -a[,b] +c[,d] @@" at the start of a line (with `exactlyTwo` false, any run of two or more
// "@"); missing counts are 1. False when the line is no such header. Digits are ASCII only.
bool parseHunkHeader(QStringView line, bool exactlyTwo, int& oldStart, int& oldCount, int& newStart, int& newCount);

}  // namespace vexa::highlight
