#pragma once

#include <QList>
#include <QString>
#include <any>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <type_traits>
#include <typeindex>

#include "vexa_chat/src/base/failure.h"
#include "vexa_ui/src/state/vx_state.h"

namespace QCoro {
template <typename T>
class Task;
}

namespace vexa {

class VXBlocBase;

// A dispose step that failed while the locator was reset.
struct DisposeFailure {
  QString type;  // the registered type's name
  std::exception_ptr error;
};

// Closes a state container (its dispose step, whatever else was registered for it).
QCoro::Task<void> closeStateContainer(VXBlocBase& bloc);

// A typed registry of one run's services: singletons, lazy singletons and factories (also with
// two parameters), one registration per type. Reset disposes them in the reverse order of
// registration. Used on one thread.
class ServiceLocator {
 public:
  template <typename T>
  using Dispose = std::function<QCoro::Task<void>(T&)>;

  ServiceLocator() = default;
  ServiceLocator(const ServiceLocator&) = delete;
  ServiceLocator& operator=(const ServiceLocator&) = delete;

  // A state container is always closed at reset, whatever `dispose` says.
  template <typename T>
  void registerSingleton(std::shared_ptr<T> instance, Dispose<T> dispose = {}) {
    Entry entry = entryFor<T>(std::move(dispose));
    entry.instance = std::move(instance);
    add(typeid(T), std::move(entry));
  }

  // Made on the first lookup, then kept.
  template <typename T>
  void registerLazySingleton(std::function<std::shared_ptr<T>()> make, Dispose<T> dispose = {}) {
    Entry entry = entryFor<T>(std::move(dispose));
    entry.lazy = [make = std::move(make)]() -> std::shared_ptr<void> { return make(); };
    add(typeid(T), std::move(entry));
  }

  // A new instance on every lookup, owned by the caller; nothing to dispose.
  template <typename T>
  void registerFactory(std::function<std::unique_ptr<T>()> make) {
    Entry entry = entryFor<T>({});
    entry.factory = std::move(make);
    add(typeid(T), std::move(entry));
  }

  template <typename T, typename A, typename B>
  void registerFactory(std::function<std::unique_ptr<T>(A, B)> make) {
    Entry entry = entryFor<T>({});
    entry.factory = std::move(make);
    add(typeid(T), std::move(entry));
  }

  template <typename T>
  bool isRegistered() const {
    return entries_.count(typeid(T)) > 0;
  }

  // The singleton (made now when lazy). Fails with StateError when T is not registered as one.
  template <typename T>
  T& get() {
    Entry& entry = find(typeid(T));
    if (!entry.instance && entry.lazy) entry.instance = entry.lazy();
    if (!entry.instance) throw StateError(QStringLiteral("%1 is not a singleton.").arg(entry.name));
    return *static_cast<T*>(entry.instance.get());
  }

  // A new instance from the factory.
  template <typename T>
  std::unique_ptr<T> make() {
    Entry& entry = find(typeid(T));
    auto* make = std::any_cast<std::function<std::unique_ptr<T>()>>(&entry.factory);
    if (!make) throw StateError(QStringLiteral("%1 is not a factory.").arg(entry.name));
    return (*make)();
  }

  template <typename T, typename A, typename B>
  std::unique_ptr<T> make(A first, B second) {
    Entry& entry = find(typeid(T));
    auto* make = std::any_cast<std::function<std::unique_ptr<T>(A, B)>>(&entry.factory);
    if (!make) throw StateError(QStringLiteral("%1 is not a factory with these parameters.").arg(entry.name));
    return (*make)(std::move(first), std::move(second));
  }

  // The registered types' names in the order of registration.
  QStringList registeredTypes() const;

  // Runs every registration's dispose step, highest registration number first, each waited for.
  // A failing step does not stop the rest: pending writes and child processes of the services
  // disposed after it depend on their own steps. Then the registrations are cleared. Answers
  // the failures in the order they happened.
  QCoro::Task<QList<DisposeFailure>> reset();

 private:
  struct Entry {
    QString name;
    int number = 0;
    std::shared_ptr<void> instance;
    std::function<std::shared_ptr<void>()> lazy;
    std::any factory;
    std::function<QCoro::Task<void>(void*)> dispose;
  };

  template <typename T>
  static Entry entryFor(Dispose<T> dispose) {
    Entry entry;
    entry.name = vxTypeName(typeid(T));
    if constexpr (std::is_convertible_v<T*, VXBlocBase*>) {
      entry.dispose = [](void* instance) { return closeStateContainer(*static_cast<T*>(instance)); };
    } else if (dispose) {
      entry.dispose = [dispose = std::move(dispose)](void* instance) { return dispose(*static_cast<T*>(instance)); };
    }
    return entry;
  }

  void add(std::type_index type, Entry entry);
  Entry& find(const std::type_info& type);

  std::map<std::type_index, Entry> entries_;
  int next_ = 1;
};

}  // namespace vexa
