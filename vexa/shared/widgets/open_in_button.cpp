#include "vexa/shared/widgets/open_in_button.h"

#include <QCoroAsyncGenerator>
#include <QCoroTask>
#include <QHBoxLayout>
#include <QPointer>
#include <QRegularExpression>

#include "vexa/core/git/git_service.h"
#include "vexa_ui/src/widgets/custom_tooltip.h"

namespace vexa {

namespace {

const QString kEditorIcon = QStringLiteral("✎");
const QString kTerminalIcon = QStringLiteral("❯");
const QString kFilesIcon = QStringLiteral("▤");
const QString kWebIcon = QStringLiteral("🌐");

QCoro::Task<QString> optionalText(GitService& git, QString folder, QStringList arguments) {
  try {
    const QString text = co_await git.text(folder, arguments, true);
    co_return text;
  } catch (...) {
    co_return QString();
  }
}

}  // namespace

std::optional<CommitPage> CommitPage::of(const QString& remote) {
  QString host;
  QString path;
  static const QRegularExpression scp(QStringLiteral("^(?:[^@/:]+@)?([^/:]+):(?!//)(.+)\\z"));
  const QUrl url(remote, QUrl::StrictMode);
  if (url.isValid() && !url.scheme().isEmpty() && !url.host().isEmpty()) {
    host = url.host();
    path = url.path();
  } else if (const auto match = scp.match(remote); match.hasMatch()) {
    host = match.captured(1);
    path = match.captured(2);
  } else {
    return std::nullopt;
  }
  host = host.toLower();
  if (path.endsWith(QLatin1String(".git"))) path.chop(4);
  QStringList segments = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  if (segments.size() < 2) return std::nullopt;
  CommitPage page;
  if (host == QLatin1String("github.com") || host == QLatin1String("ssh.github.com")) {
    page.provider = QStringLiteral("GitHub");
    host = QStringLiteral("github.com");
  } else if (host.contains(QLatin1String("gitlab"))) {
    page.provider = QStringLiteral("GitLab");
  } else {
    return std::nullopt;
  }
  page.web.setScheme(QStringLiteral("https"));
  page.web.setHost(host);
  page.project = segments;
  return page;
}

QUrl CommitPage::home() const {
  QUrl url = web;
  url.setPath(QLatin1Char('/') + project.join(QLatin1Char('/')));
  return url;
}

QUrl CommitPage::branch(const QString& name) const {
  QStringList segments = project;
  if (provider == QLatin1String("GitLab")) segments.append(QStringLiteral("-"));
  segments.append(QStringLiteral("tree"));
  segments += name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  QUrl url = web;
  url.setPath(QLatin1Char('/') + segments.join(QLatin1Char('/')));
  return url;
}

QCoro::Task<std::optional<OpenInPage>> readWebPage(GitService& git, QString folder) {
  QStringList headArguments{QStringLiteral("symbolic-ref"), QStringLiteral("-q"), QStringLiteral("HEAD")};
  const QString head = co_await optionalText(git, folder, headArguments);
  QString remote = QStringLiteral("origin");
  std::optional<QString> branch;
  if (head.startsWith(QLatin1String("refs/heads/"))) {
    QStringList upstreamArguments{QStringLiteral("for-each-ref"),
                                  QStringLiteral("--format=%(upstream:remotename)%00%(upstream:remoteref)"),
                                  QStringLiteral("--"), head};
    const QString upstream = co_await optionalText(git, folder, upstreamArguments);
    const QStringList parts = upstream.split(QChar(0));
    if (parts.size() == 2 && !parts[0].isEmpty() && parts[0] != QLatin1String(".") &&
        parts[1].startsWith(QLatin1String("refs/heads/"))) {
      remote = parts[0];
      branch = parts[1].mid(11);
    }
  }
  QStringList urlArguments{QStringLiteral("remote"), QStringLiteral("get-url"), QStringLiteral("--"), remote};
  const QString address = co_await optionalText(git, folder, urlArguments);
  if (address.isEmpty()) co_return std::nullopt;
  const std::optional<CommitPage> page = CommitPage::of(address);
  if (!page) co_return std::nullopt;
  OpenInPage result;
  if (branch) {
    result.label = QStringLiteral("View ") + page->name() + QStringLiteral(": ") + *branch + QStringLiteral(" on ") + page->provider;
    result.uri = page->branch(*branch);
  } else {
    result.label = QStringLiteral("View ") + page->name() + QStringLiteral(" on ") + page->provider;
    result.uri = page->home();
  }
  co_return result;
}

OpenInBloc::OpenInBloc(ReadOpenInPage readPage)
    : FeatureBloc<OpenInData>(OpenInData{}, VXEventConcurrency::restartable), readPage_(std::move(readPage)) {}

void OpenInBloc::track(const QString& path, const QString& branch) {
  if (isClosed() || isClosing()) return;
  const std::pair<QString, QString> tracked{path, branch};
  if (lastTracked_ == tracked) return;
  lastTracked_ = tracked;
  if (data().path != path) update(OpenInData{path, std::nullopt});
  ++serial_;
  add(OpenInRequested(serial_, path));
}

void OpenInBloc::readAgain() {
  if (isClosed() || isClosing() || !data().path) return;
  ++serial_;
  add(OpenInRequested(serial_, *data().path));
}

QCoro::AsyncGenerator<FeatureState<OpenInData>> OpenInRequested::applyAsync(FeatureBloc<OpenInData>& base) {
  auto& bloc = static_cast<OpenInBloc&>(base);
  std::optional<OpenInPage> page;
  try {
    if (bloc.readPage()) page = co_await bloc.readPage()(path_);
  } catch (...) {
    page.reset();
  }
  if (bloc.isClosed() || bloc.isClosing() || serial_ != bloc.serial()) co_return;
  OpenInData next;
  next.path = path_;
  next.page = page;
  auto state = bloc.state().copyWithoutError(next);
  co_yield state;
}

std::vector<AppMenuEntry<QString>> openInEntries(const QList<OpenInApp>& apps, const std::optional<OpenInPage>& page) {
  std::vector<AppMenuEntry<QString>> entries;
  for (qsizetype i = 0; i < apps.size(); ++i) {
    const OpenInApp& app = apps[i];
    if (i > 0 && (apps[i - 1].kind == OpenInKind::editor) != (app.kind == OpenInKind::editor)) {
      entries.emplace_back(AppMenuDivider{});
    }
    AppMenuItem<QString> item;
    item.value = QStringLiteral("app:") + app.id;
    item.label = QStringLiteral("Open in ") + app.name;
    item.icon = app.kind == OpenInKind::editor ? kEditorIcon : app.kind == OpenInKind::terminal ? kTerminalIcon : kFilesIcon;
    item.key = QStringLiteral("open-in-") + app.id;
    entries.emplace_back(std::move(item));
  }
  if (page) {
    if (!apps.isEmpty()) entries.emplace_back(AppMenuDivider{});
    AppMenuItem<QString> web;
    web.value = QStringLiteral("web");
    web.label = page->label;
    web.icon = kWebIcon;
    web.key = QStringLiteral("open-in-web");
    entries.emplace_back(std::move(web));
  }
  return entries;
}

std::optional<OpenInApp> openInApp(const QList<OpenInApp>& apps, const QString& value) {
  if (!value.startsWith(QLatin1String("app:"))) return std::nullopt;
  const QString id = value.mid(4);
  for (const OpenInApp& app : apps) {
    if (app.id == id) return app;
  }
  return std::nullopt;
}

QString OpenInButton::tooltipOf(const QString& path) {
  const QStringList segments = path.split(QRegularExpression(QStringLiteral("[/\\\\]")), Qt::SkipEmptyParts);
  const QString name = segments.isEmpty() ? path : segments.constLast();
  return QStringLiteral("Open ") + name + QStringLiteral(" in…");
}

OpenInButton::OpenInButton(Inputs inputs, QWidget* parent) : FeatureViewState(parent), inputs_(std::move(inputs)) {
  setObjectName(QStringLiteral("open-in"));
  auto* host = new QWidget;
  auto* layout = new QHBoxLayout(host);
  layout->setContentsMargins(0, 0, 0, 0);
  QPointer<OpenInButton> self(this);
  std::function<std::vector<AppMenuEntry<QString>>()> entries = [self] {
    if (!self) return std::vector<AppMenuEntry<QString>>{};
    const OpenInData& data = self->feature().data();
    std::optional<OpenInPage> page;
    if (data.path == self->inputs_.path) page = data.page;
    return openInEntries(self->inputs_.apps ? self->inputs_.apps->installed() : QList<OpenInApp>(), page);
  };
  std::function<void(const QString&)> chosen = [self](const QString& value) {
    if (self) self->pick(value);
  };
  AppMenuButton::Options options;
  options.icon = QStringLiteral("↗");
  options.align = AppMenuAlign::end;
  options.semanticLabel = QStringLiteral("Open in");
  options.key = QStringLiteral("open-in");
  options.onOpen = [self] {
    if (!self) return;
    if (self->inputs_.apps) self->inputs_.apps->scan();
    self->feature().readAgain();
  };
  button_ = makeAppMenuButton<QString>(entries, chosen, std::move(options), host);
  layout->addWidget(button_);
  CustomTooltip::attach(button_->trigger(), tooltipOf(inputs_.path));
  setContent(host);
  feature().track(inputs_.path, inputs_.branch);
  if (inputs_.apps && inputs_.apps->installed().isEmpty()) inputs_.apps->scan();
}

void OpenInButton::setFolder(const QString& path, const QString& branch) {
  const bool moved = path != inputs_.path;
  inputs_.path = path;
  inputs_.branch = branch;
  if (moved) {
    if (auto* tip = CustomTooltip::of(button_->trigger())) tip->setContent({.message = tooltipOf(path)});
  }
  feature().track(path, branch);
}

void OpenInButton::pick(const QString& value) {
  if (!inputs_.run) return;
  if (value == QLatin1String("web")) {
    const OpenInData& data = feature().data();
    if (data.path != inputs_.path || !data.page || !inputs_.openPage) return;
    const QString address = data.page->uri.toString();
    auto open = inputs_.openPage;
    inputs_.run([open, address]() { return open(address); });
    return;
  }
  if (!inputs_.apps) return;
  const std::optional<OpenInApp> app = openInApp(inputs_.apps->installed(), value);
  if (!app) return;
  OpenInApps* apps = inputs_.apps;
  const QString path = inputs_.path;
  const OpenInApp chosen = *app;
  inputs_.run([apps, chosen, path]() { return apps->open(chosen, path); });
}

std::unique_ptr<OpenInBloc> OpenInButton::createFeatureBloc() { return std::make_unique<OpenInBloc>(inputs_.readPage); }

void OpenInButton::buildFeature(const FeatureState<OpenInData>&) {
  // The menu reads the current data each time it opens; the trigger itself does not change.
}

}  // namespace vexa
