#pragma once

// HTML pages an agent's reply offers: a whole document in a fence marked html, or a marker that
// names an HTML file the agent wrote. Views show one card per page and the reply without them.
#include <QList>
#include <QString>
#include <optional>

namespace vexa {

struct ChatPage {
  static constexpr qsizetype kMaxBytes = 2 * 1024 * 1024;

  std::optional<QString> path{};  // absent for a page written inline
  QString html{};                 // the document of an inline page
  QString title{};
  qsizetype start = 0;  // where the page's source begins in the reply (UTF-16 offset)
  qsizetype end = 0;    // where it ends (exclusive)

  bool operator==(const ChatPage&) const = default;

  qsizetype bytes() const;  // UTF-8 length of html
  bool tooLarge() const { return bytes() > kMaxBytes; }

  static QList<ChatPage> all(const QString& reply);
  static QString without(const QString& reply, const QList<ChatPage>& pages);
  static ChatPage file(const QString& path);
  static bool isHtmlPath(const QString& path);
  static QString titleOf(const QString& html);
};

}  // namespace vexa
