#pragma once

#include <QString>
#include <QUrl>
#include <functional>
#include <optional>
#include <vector>

#include "vexa/core/platform/open_in_apps.h"
#include "vexa_ui/src/state/feature_bloc.h"
#include "vexa_ui/src/state/feature_view_state.h"
#include "vexa_ui/src/widgets/app_menu.h"

namespace vexa {

class AppMenuButton;
class GitService;

// The code-host page of a git remote address: GitHub, or a host whose name contains "gitlab".
struct CommitPage {
  QString provider;  // "GitHub" or "GitLab"
  QUrl web;          // scheme and host
  QStringList project;
  static std::optional<CommitPage> of(const QString& remote);
  QString name() const { return project.isEmpty() ? QString() : project.constLast(); }
  QUrl home() const;
  QUrl branch(const QString& branch) const;
};

struct OpenInPage {
  QString label;
  QUrl uri;
  bool operator==(const OpenInPage&) const = default;
};

struct OpenInData {
  std::optional<QString> path;
  std::optional<OpenInPage> page;
  bool operator==(const OpenInData&) const = default;
};

using ReadOpenInPage = std::function<QCoro::Task<std::optional<OpenInPage>>(QString folder)>;

// The branch's upstream page, else the project's home, of the folder's remote; absent when the
// remote is on no known code host. Never fails.
QCoro::Task<std::optional<OpenInPage>> readWebPage(GitService& git, QString folder);

// Follows one folder and its branch and reads the folder's code-host page; a newer request wins.
class OpenInBloc : public FeatureBloc<OpenInData> {
 public:
  explicit OpenInBloc(ReadOpenInPage readPage);
  void track(const QString& path, const QString& branch);
  void readAgain();
  const ReadOpenInPage& readPage() const { return readPage_; }
  int serial() const { return serial_; }

 private:
  ReadOpenInPage readPage_;
  int serial_ = 0;
  std::optional<std::pair<QString, QString>> lastTracked_;
};

class OpenInRequested : public FeatureEvent<OpenInData> {
 public:
  OpenInRequested(int serial, QString path) : serial_(serial), path_(std::move(path)) {}
  QCoro::AsyncGenerator<FeatureState<OpenInData>> applyAsync(FeatureBloc<OpenInData>& bloc) override;

 private:
  int serial_;
  QString path_;
};

// The menu: one entry per application ("app:<id>"), a divider between editors and the rest, then the
// code-host page ("web") when there is one.
std::vector<AppMenuEntry<QString>> openInEntries(const QList<OpenInApp>& apps, const std::optional<OpenInPage>& page);
std::optional<OpenInApp> openInApp(const QList<OpenInApp>& apps, const QString& value);

// The "Open in" button of a folder's header. `run` calls an action and shows its failure on the host page.
class OpenInButton : public FeatureViewState<OpenInBloc> {
  Q_OBJECT
 public:
  struct Inputs {
    QString path;
    QString branch;
    OpenInApps* apps = nullptr;
    ReadOpenInPage readPage;
    std::function<QCoro::Task<void>(QString address)> openPage;
    std::function<void(std::function<QCoro::Task<void>()> action)> run;
  };
  explicit OpenInButton(Inputs inputs, QWidget* parent = nullptr);
  // New folder or branch; the page of a new folder is cleared at once.
  void setFolder(const QString& path, const QString& branch);
  void pick(const QString& value);
  AppMenuButton* menuButton() const { return button_; }
  static QString tooltipOf(const QString& path);

 protected:
  std::unique_ptr<OpenInBloc> createFeatureBloc() override;
  void buildFeature(const FeatureState<OpenInData>& state) override;

 private:
  Inputs inputs_;
  AppMenuButton* button_ = nullptr;
};

}  // namespace vexa
