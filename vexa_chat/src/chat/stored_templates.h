#pragma once

// Reading and writing a stored list of templates (team and loop, or task templates): entries
// that do not read are kept in order and written back unchanged after the templates, so a save
// by this version never drops what a newer one wrote.
#include <QList>
#include <QSet>
#include <QString>
#include <algorithm>
#include <limits>

#include "vexa_chat/src/base/failure.h"
#include "vexa_chat/src/base/json.h"

namespace vexa::stored_templates {

// Reads the first `readLimit` elements with T::fromJson (a repeated id fails with `duplicate`),
// keeps those that fail with a format error, keeps the elements past the limit in `unread`, and
// appends each built-in that no template read stands for.
template <typename T>
void read(const Json& array, qsizetype readLimit, const QString& duplicate, const QList<T>& builtins,
          QList<T>& templates, QList<Json>& kept, QList<Json>& unread) {
  QSet<QString> ids;
  qsizetype index = 0;
  for (const Json& element : array) {
    if (index++ >= readLimit) {
      unread << element;
      continue;
    }
    try {
      T template_ = T::fromJson(element);
      if (ids.contains(template_.id)) throw FormatError(duplicate);
      ids.insert(template_.id);
      templates << template_;
    } catch (const FormatError&) {
      kept << element;
    }
  }
  for (const T& builtin : builtins) {
    const bool present = std::any_of(templates.begin(), templates.end(),
                                     [&](const T& t) { return t.builtin == builtin.builtin; });
    if (!present) templates << builtin;
  }
}

template <typename T>
Json written(const QList<T>& templates, const QList<Json>& kept, const QList<Json>& unread = {}) {
  Json out = Json::array();
  for (const T& t : templates) out.push_back(t.toJson());
  for (const Json& entry : kept) out.push_back(entry);
  for (const Json& entry : unread) out.push_back(entry);
  return out;
}

constexpr qsizetype kNoLimit = std::numeric_limits<qsizetype>::max();

}  // namespace vexa::stored_templates
