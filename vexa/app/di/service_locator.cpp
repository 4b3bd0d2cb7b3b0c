#include "vexa/app/di/service_locator.h"

#include <QCoroTask>
#include <algorithm>
#include <vector>

#include "vexa_ui/src/state/vx_bloc.h"

namespace vexa {

QCoro::Task<void> closeStateContainer(VXBlocBase& bloc) {
  co_await bloc.close();
}

void ServiceLocator::add(std::type_index type, Entry entry) {
  if (entries_.count(type)) throw StateError(QStringLiteral("%1 is already registered.").arg(entry.name));
  entry.number = next_++;
  entries_.emplace(type, std::move(entry));
}

ServiceLocator::Entry& ServiceLocator::find(const std::type_info& type) {
  auto it = entries_.find(type);
  if (it == entries_.end()) throw StateError(QStringLiteral("%1 is not registered.").arg(vxTypeName(type)));
  return it->second;
}

QStringList ServiceLocator::registeredTypes() const {
  std::vector<const Entry*> sorted;
  for (const auto& [type, entry] : entries_) sorted.push_back(&entry);
  std::sort(sorted.begin(), sorted.end(), [](const Entry* a, const Entry* b) { return a->number < b->number; });
  QStringList names;
  for (const Entry* entry : sorted) names << entry->name;
  return names;
}

QCoro::Task<QList<DisposeFailure>> ServiceLocator::reset() {
  std::vector<Entry*> order;
  for (auto& [type, entry] : entries_) order.push_back(&entry);
  std::sort(order.begin(), order.end(), [](const Entry* a, const Entry* b) { return a->number > b->number; });
  QList<DisposeFailure> failures;
  for (Entry* entry : order) {
    // A lazy singleton never made and a factory hold nothing to dispose.
    if (!entry->instance || !entry->dispose) continue;
    try {
      co_await entry->dispose(entry->instance.get());
    } catch (...) {
      failures.append(DisposeFailure{entry->name, std::current_exception()});
    }
  }
  entries_.clear();
  co_return QList<DisposeFailure>(failures);
}

}  // namespace vexa
