#include "vexa/app/windows/window_context.h"

#include <QHash>
#include <QStringList>

namespace vexa {

QString WindowContext::key() const {
  if (!path) return workspaceId + QStringLiteral("|launcher");
  return workspaceId + u'|' + *path + u'|' + (change ? change->id() : QStringLiteral("repository"));
}

QString WindowContext::label() const {
  if (!path) return QStringLiteral("vexa");
  QString normal = *path;
  normal.replace(u'\\', u'/');
  QString label = QStringLiteral("vexa · ") + normal.split(u'/').constLast();
  if (change) label += QStringLiteral(" · ") + change->path;
  return label;
}

size_t qHash(const WindowContext& context, size_t seed) { return qHash(context.key(), seed); }

}  // namespace vexa
