#include "vexa_ui/src/state/vx_bloc.h"

#include <cxxabi.h>

#include <QRegularExpression>
#include <cstdlib>

#include "vexa_chat/src/describe_error.h"

namespace vexa {

namespace {

VXBlocObserver* installedObserver = nullptr;

}  // namespace

QString toString(VXStateStatus status) {
  switch (status) {
    case VXStateStatus::empty:
      return QStringLiteral("VXStateStatus.empty");
    case VXStateStatus::loading:
      return QStringLiteral("VXStateStatus.loading");
    case VXStateStatus::data:
      return QStringLiteral("VXStateStatus.data");
    case VXStateStatus::error:
      return QStringLiteral("VXStateStatus.error");
  }
  return {};
}

QString toString(VXEventConcurrency concurrency) {
  switch (concurrency) {
    case VXEventConcurrency::sequential:
      return QStringLiteral("VXEventConcurrency.sequential");
    case VXEventConcurrency::concurrent:
      return QStringLiteral("VXEventConcurrency.concurrent");
    case VXEventConcurrency::droppable:
      return QStringLiteral("VXEventConcurrency.droppable");
    case VXEventConcurrency::restartable:
      return QStringLiteral("VXEventConcurrency.restartable");
  }
  return {};
}

QString vxTypeName(const std::type_info& type) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  QString name = QString::fromUtf8(status == 0 && demangled ? demangled : type.name());
  std::free(demangled);
  name.remove(QStringLiteral("vexa::"));
  // Names from anonymous namespaces (tests, private events) read better without the marker.
  name.remove(QStringLiteral("(anonymous namespace)::"));
  return name;
}

QString vxErrorTypeName(const std::exception_ptr& error) {
  if (!error) return QStringLiteral("Object");
  try {
    std::rethrow_exception(error);
  } catch (...) {
    if (const std::type_info* type = abi::__cxa_current_exception_type()) return vxTypeName(*type);
  }
  return QStringLiteral("Object");
}

VXStateStatus VXStateBase::status() const {
  if (isLoading_) return VXStateStatus::loading;
  if (error_) return VXStateStatus::error;
  if (!hasData()) return VXStateStatus::empty;
  return VXStateStatus::data;
}

QString VXStateBase::toString() const {
  QString text = QStringLiteral("State: ") + QString::number(version_) + QLatin1Char(':') +
                 vexa::toString(status()) + QLatin1Char('|') +
                 (isLoading_ ? QStringLiteral("true") : QStringLiteral("false")) +
                 QStringLiteral("| ");
  text += error_ ? QStringLiteral("error: ") + describeError(error_) + QLatin1Char(',')
                 : QStringLiteral(",");
  text += hasData() ? QStringLiteral("data: ") + dataText() + QLatin1Char(',') : QStringLiteral(",");
  return text;
}

VXBlocObserver* VXBlocObserver::current() { return installedObserver; }

void VXBlocObserver::install(VXBlocObserver* observer) { installedObserver = observer; }

VXBlocBase::VXBlocBase(VXEventConcurrency concurrency, QObject* parent)
    : QObject(parent), eventConcurrency_(concurrency) {}

VXBlocBase::~VXBlocBase() {
  // Handlers still suspended somewhere must not come back to a container that is gone.
  for (auto& run : running_) {
    run->cancelled = true;
    run->orphaned = true;
  }
}

void VXBlocBase::addEvent(std::unique_ptr<VXBlocEventBase> event) {
  if (!event) return;
  if (auto* observer = VXBlocObserver::current()) observer->onEvent(*this, *event);
  if (closed_) return;
  auto run = std::make_shared<Run>();
  run->event = std::move(event);
  switch (eventConcurrency_) {
    case VXEventConcurrency::sequential:
      if (!running_.empty()) {
        waiting_.push_back(std::move(run));
        return;
      }
      break;
    case VXEventConcurrency::concurrent:
      break;
    case VXEventConcurrency::droppable:
      if (!running_.empty()) return;
      break;
    case VXEventConcurrency::restartable:
      for (auto& running : running_) running->cancelled = true;
      break;
  }
  start(std::move(run));
}

void VXBlocBase::start(std::shared_ptr<Run> run) {
  running_.push_back(run);
  // The task runs to its first suspension now and finishes on its own; nothing awaits it.
  drive(std::move(run));
}

void VXBlocBase::runFinished(const std::shared_ptr<Run>& run) {
  std::erase(running_, run);
  startWaiting();
}

void VXBlocBase::startWaiting() {
  // A handler that finished inside the loop below leaves the next start to it.
  if (draining_) return;
  draining_ = true;
  while (!closed_ && eventConcurrency_ == VXEventConcurrency::sequential && running_.empty() &&
         !waiting_.empty()) {
    auto next = std::move(waiting_.front());
    waiting_.pop_front();
    start(std::move(next));
  }
  draining_ = false;
  if (deleteWhenIdle_ && running_.empty()) deleteLater();
}

void VXBlocBase::reportError(const std::exception_ptr& error) {
  if (auto* observer = VXBlocObserver::current()) observer->onError(*this, error);
}

OneShot<> VXBlocBase::close() {
  if (closeResult_) return *closeResult_;
  closeResult_.emplace();
  OneShot<> result = *closeResult_;
  onClosing();
  // Moved out first: a slot run by a disconnect cannot change the list under the loop.
  auto tracked = std::move(tracked_);
  tracked_.clear();
  for (auto& connection : tracked) QObject::disconnect(connection);
  closed_ = true;
  for (auto& run : running_) run->cancelled = true;
  waiting_.clear();
  if (auto* observer = VXBlocObserver::current()) observer->onClose(*this);
  result.complete();
  return result;
}

void VXBlocBase::closeAndDeleteLater() {
  close();
  deleteWhenIdle_ = true;
  if (running_.empty()) deleteLater();
}

void VXBlocBase::track(QMetaObject::Connection connection) {
  if (closed_) {
    QObject::disconnect(connection);
    return;
  }
  tracked_.push_back(std::move(connection));
}

}  // namespace vexa
