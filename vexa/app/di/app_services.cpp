#include "vexa/app/di/app_services.h"

#include <QCoreApplication>

#include "vexa/core/platform/image_clipboard.h"

namespace vexa {

std::shared_ptr<const AppServices> AppServices::defaults() {
  static const std::shared_ptr<const AppServices> record = [] {
    auto services = std::make_shared<AppServices>();
    services->imageClipboard = std::make_shared<ImageClipboard>();
    return std::shared_ptr<const AppServices>(std::move(services));
  }();
  return record;
}

AppServicesScope::AppServicesScope(QWidget* host) : QObject(host) {}

AppServicesScope* AppServicesScope::install(QWidget* host, std::shared_ptr<const AppServices> services,
                                            MarkdownWindowOpener opener) {
  auto* scope = host->findChild<AppServicesScope*>(QString(), Qt::FindDirectChildrenOnly);
  if (!scope) {
    scope = new AppServicesScope(host);
    scope->services_ = std::move(services);
    scope->opener_ = std::move(opener);
    return scope;
  }
  scope->update(std::move(services), std::move(opener));
  return scope;
}

void AppServicesScope::update(std::shared_ptr<const AppServices> services, MarkdownWindowOpener opener) {
  const bool tell = services != services_ || !(opener == opener_);
  services_ = std::move(services);
  opener_ = std::move(opener);
  if (!tell) return;
  const auto dependents = dependents_;
  for (const QPointer<QWidget>& view : dependents) {
    if (!view) continue;
    QEvent event(dependencyChangedEvent());
    QCoreApplication::sendEvent(view, &event);
  }
  emit dependentsTold();
}

AppServicesScope* AppServicesScope::of(const QWidget* widget) { return nearestScope<AppServicesScope>(widget); }

std::shared_ptr<const AppServices> AppServicesScope::read(const QWidget* view) {
  if (auto* scope = of(view); scope && scope->services_) return scope->services_;
  return AppServices::defaults();
}

std::optional<MarkdownWindowOpener> AppServicesScope::markdownWindowsOf(QWidget* view) {
  auto* scope = of(view);
  if (!scope) return std::nullopt;
  scope->dependents_.removeAll(QPointer<QWidget>());
  if (!scope->dependents_.contains(view)) scope->dependents_.append(view);
  return scope->opener_;
}

QEvent::Type AppServicesScope::dependencyChangedEvent() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

}  // namespace vexa
