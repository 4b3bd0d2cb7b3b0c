#include "vexa/core/platform/file_drops.h"

#include <QCoroTask>
#include <QVariantMap>

#include "vexa/core/platform/window_support_channel.h"
#include "vexa_chat/src/base/failure.h"

namespace vexa {

namespace {

QCoro::Task<void> sendWanted(WindowSupportChannel* channel, int viewId, bool wanted) {
  if (!channel) co_return;
  QVariantMap argument;
  argument.insert(QStringLiteral("viewId"), viewId);
  argument.insert(QStringLiteral("wanted"), wanted);
  try {
    co_await channel->call(QStringLiteral("setDropsWanted"), QVariant(argument));
  } catch (...) {
    // A host without the method takes no native drops; the window works all the same.
  }
}

bool isNumber(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
      return true;
    default:
      return false;
  }
}

}  // namespace

FileDrops::FileDrops(WindowSupportChannel* channel, QObject* parent) : QObject(parent), channel_(channel) {}

FileDrops& FileDrops::instance() {
  static FileDrops* drops = new FileDrops();
  return *drops;
}

void FileDrops::claim(int viewId, const void* owner) {
  QList<const void*>& list = owners_[viewId];
  list.removeAll(owner);
  list.append(owner);
  tellHost(viewId);
}

void FileDrops::release(int viewId, const void* owner) {
  auto it = owners_.find(viewId);
  if (it == owners_.end() || !it->removeAll(owner)) return;
  if (it->isEmpty()) owners_.erase(it);
  tellHost(viewId);
}

bool FileDrops::owns(int viewId, const void* owner) const {
  const auto it = owners_.constFind(viewId);
  return it != owners_.constEnd() && !it->isEmpty() && it->constLast() == owner;
}

void FileDrops::claimRegion(int viewId, std::shared_ptr<DropRegion> region) {
  QList<std::shared_ptr<DropRegion>>& list = regions_[viewId];
  if (list.contains(region)) return;
  list.append(std::move(region));
  tellHost(viewId);
}

void FileDrops::releaseRegion(int viewId, const std::shared_ptr<DropRegion>& region) {
  auto it = regions_.find(viewId);
  if (it == regions_.end() || !it->removeAll(region)) return;
  if (it->isEmpty()) regions_.erase(it);
  tellHost(viewId);
}

bool FileDrops::wanted(int viewId) const { return owners_.contains(viewId) || regions_.contains(viewId); }

void FileDrops::tellHost(int viewId) {
  const bool want = wanted(viewId);
  if (want == asked_.value(viewId, false)) return;
  if (want) {
    asked_[viewId] = true;
  } else {
    asked_.remove(viewId);
    chatOver_.remove(viewId);
  }
  sendWanted(channel_, viewId, want);
}

std::shared_ptr<DropRegion> FileDrops::regionAt(int viewId, std::optional<QPointF> at) const {
  if (!at) return nullptr;
  const QList<std::shared_ptr<DropRegion>> list = regions_.value(viewId);
  for (auto it = list.crbegin(); it != list.crend(); ++it) {
    if (!(*it)->bounds) continue;
    const std::optional<QRectF> box = (*it)->bounds();
    if (!box) continue;
    if (box->left() <= at->x() && at->x() < box->right() && box->top() <= at->y() && at->y() < box->bottom()) return *it;
  }
  return nullptr;
}

void FileDrops::dragged(int viewId, bool over, std::optional<QPointF> at) {
  const std::shared_ptr<DropRegion> hovered = over ? regionAt(viewId, at) : nullptr;
  const QList<std::shared_ptr<DropRegion>> list = regions_.value(viewId);
  for (const auto& region : list) {
    if (region->onOver) region->onOver(region == hovered);
  }
  const bool chatOver = over && !hovered;
  if (chatOver != chatOver_.value(viewId, false)) {
    chatOver_[viewId] = chatOver;
    emit nativeDragOver(chatOver, viewId);
  }
}

void FileDrops::dropped(const FileDrop& drop, std::optional<QPointF> at) {
  dragged(drop.viewId, false);
  if (const auto region = regionAt(drop.viewId, at)) {
    if (region->onDrop) region->onDrop(drop);
    return;
  }
  emit nativeDrops(drop);
}

std::optional<QPointF> FileDrops::pointOf(const QVariant& value) {
  if (value.typeId() != QMetaType::QVariantList) return std::nullopt;
  const QVariantList list = value.toList();
  if (list.size() != 2) return std::nullopt;
  if (!isNumber(list[0]) || !isNumber(list[1])) {
    throw ArgumentError(QStringLiteral("A drop point is two numbers"), QStringLiteral("at"));
  }
  return QPointF(list[0].toDouble(), list[1].toDouble());
}

QCoro::Task<QStringList> FileDrops::pastedFiles() {
  if (!channel_) co_return QStringList();
  try {
    const QVariant answer = co_await channel_->call(QStringLiteral("readPastedFiles"));
    QStringList paths;
    for (const QVariant& item : answer.toList()) {
      if (item.typeId() == QMetaType::QString) paths.append(item.toString());
    }
    co_return paths;
  } catch (...) {
    co_return QStringList();
  }
}

}  // namespace vexa
