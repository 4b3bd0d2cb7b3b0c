#pragma once

#include <QList>
#include <algorithm>
#include <QString>

#include "vexa_chat/src/chat/chat_attachment.h"

namespace vexa {

// Names, marks, headers, fences and previews of long text pasted into a chat composer.
class PastedText {
 public:
  // Line feeds after trailing white space is removed, plus one; an empty text has one line.
  static qsizetype lines(const QString& text);
  // Long enough that the composer makes it a paste attachment.
  static bool collapses(const QString& text);
  // "Pasted text #<number>".
  static QString name(qint64 number);
  // "[<name>]", as it stands in the typed text.
  static QString mark(const QString& name);
  // "[<name>] (<n> lines):".
  static QString header(const QString& name, const QString& text);
  // The text between fences of backticks one longer than the longest run inside, at least 3.
  static QString fenced(const QString& text, const QString& info = {});
  // The first non-blank line on one line, cut to the limit with "…"; "" when all are blank.
  static QString preview(const QString& text, qsizetype limit = 80);
  // The number for the next paste: one more than the largest in the marks of the typed text and
  // the names of the paste attachments, or 1.
  static qint64 next(const QString& typed, const QList<ChatAttachment>& attachments);

  struct Split {
    QList<ChatAttachment> pastes;  // in the order of the message
    QString text;                  // what remains
    bool operator==(const Split&) const = default;
  };
  // Recovers the pastes written out at the end of a sent message (header line and fenced block).
  static Split split(const QString& message);
};

// The composer field's editing value as the views hand it over. Offsets count UTF-16 code units;
// a negative selection start or end means there is no valid selection, a negative composing
// range means none. Results of the edits are a caret (downstream) without a composing range,
// except where they say otherwise.
struct TextFieldValue {
  QString text;
  qsizetype selectionBase = -1;
  qsizetype selectionExtent = -1;
  qsizetype composingStart = -1;
  qsizetype composingEnd = -1;

  static TextFieldValue caret(QString text, qsizetype offset);
  qsizetype selectionStart() const { return std::min(selectionBase, selectionExtent); }
  qsizetype selectionEnd() const { return std::max(selectionBase, selectionExtent); }
  bool hasSelection() const { return selectionStart() >= 0; }

  bool operator==(const TextFieldValue&) const = default;
};

// Edits of the composer field that place, expand and remove paste marks.
class PastedTextEdits {
 public:
  // The mark in place of the selection, with spaces where it would touch a word; no mark where
  // the paste goes into an empty field or at either end of the typed text.
  static TextFieldValue place(const TextFieldValue& value, const QString& mark);
  // The paste's full text in place of its mark, or in place of the selection when the mark is gone.
  static TextFieldValue expand(const TextFieldValue& value, const ChatAttachment& paste);
  // The value without the paste's marks, each taking one touching space with it.
  static TextFieldValue remove(const TextFieldValue& value, const ChatAttachment& paste);
};

}  // namespace vexa
