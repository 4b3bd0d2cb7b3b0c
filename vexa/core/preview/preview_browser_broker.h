#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "vexa/core/git/user_allowances.h"
#include "vexa_chat/src/base/failure.h"
#include "vexa_chat/src/base/one_shot.h"

namespace QCoro {
template <typename T>
class Task;
}

namespace vexa {

using Json = nlohmann::ordered_json;

// A chat-control call refused with a status the request side writes back with the sentence.
class ChatControlRefusal : public Failure {
 public:
  ChatControlRefusal(QString status, QString message) : Failure(std::move(message)), status_(std::move(status)) {}
  const QString& status() const { return status_; }
  QString kind() const override { return QStringLiteral("ChatControlRefusal"); }

 private:
  QString status_;
};

// One preview tab as agents see it.
struct BrowserTab {
  QString tab;
  QString kind;
  QString url;
  QString title;
  bool loading = false;
  qint64 revision = 0;
  Json toJson() const;
  bool operator==(const BrowserTab&) const = default;
};

// One entry of the agents' recent browser activity, shown in the chat pane.
struct BrowserActivity {
  QString chatId;
  QString label;
  QString detail;
  bool flag = false;
  bool operator==(const BrowserActivity&) const = default;
};

// What a project window is asked when an agent first wants the preview browser.
struct BrowserPermissionRequest {
  QString chatId;
  QString feature;
  std::optional<QString> projectId;
  std::optional<QString> projectName;
  QString title;
  QString question;
  QString details;
};

// The project windows' prompt handlers; a question goes to the last attached. No handler: no answer.
class ComputerUsePrompts {
 public:
  using Handler = std::function<QCoro::Task<bool>(BrowserPermissionRequest)>;
  int attach(Handler handler);
  void detach(int id);
  QCoro::Task<std::optional<bool>> ask(BrowserPermissionRequest request);

 private:
  QList<std::pair<int, Handler>> handlers_;
  int next_ = 0;
};

// The gate through which agents read and operate the preview browser of their chat's worktree: asks
// the user once per chat or project ("previewBrowser", levels "read" and "act"), refuses with a status
// and a fixed sentence, and tells whether an answer it gave may still be published.
class PreviewBrowserBroker : public QObject {
  Q_OBJECT
 public:
  using Act = std::function<QCoro::Task<Json>(BrowserTab tab, QString text, Json arguments, QString action)>;
  using Answer = std::shared_ptr<const Json>;

  struct Call {
    Json arguments = Json::object();
    QString chatId;
    std::function<bool()> current;
    QString kind;  // the name after "browser_"
    std::optional<QString> projectId;
    std::optional<QString> projectName;
    std::function<bool()> readOnly;
    QString reader;
  };

  explicit PreviewBrowserBroker(std::function<UserAllowances()> allowances = {}, Act act = {});
  ~PreviewBrowserBroker() override;

  QCoro::Task<Answer> read(Call call);
  Answer capabilities(const QString& chatId, const std::optional<QString>& projectId, std::function<bool()> current,
                      bool readOnly);
  bool canPublish(const Answer& answer) const;
  QCoro::Task<void> stop(QString chatId, bool interruptTurn = true);
  void forgetReader(const QString& reader);
  virtual void revoke(const Allowance& allowance);
  virtual void revalidate();
  void replace(const QList<BrowserTab>& tabs = {});
  virtual void dispose();
  QList<BrowserActivity> activity() const { return activity_.values(); }
  ComputerUsePrompts& prompts() { return prompts_; }
  bool ended() const { return ended_; }
  int stopsOf(const QString& chatId) const { return stops_.value(chatId); }

  // Interrupts a chat's current turn; set by the request side.
  std::function<QCoro::Task<void>(QString chatId)> interrupt;

  [[noreturn]] static void refuse(const QString& code);
  static QString sentence(const QString& code);

 signals:
  void changed();

 private:
  std::optional<Allowance> lookUp(const QString& chatId, const std::optional<QString>& projectId) const;
  QCoro::Task<void> ask(Call call);
  QCoro::Task<void> guard(OneShot<> waited, std::function<bool()> check);
  Answer publish(Json value, std::function<bool()> check);

  std::function<UserAllowances()> allowances_;
  Act act_;
  ComputerUsePrompts prompts_;
  QMap<QString, BrowserTab> tabs_;
  QMap<QString, QString> readers_;
  QMap<QString, int> stops_;
  QMap<QString, qint64> revisions_;         // "reader\ntab\nkind"
  QMap<QString, QSet<QString>> readMarks_;  // "reader\ntab"
  QMap<int, BrowserActivity> activity_;
  QMap<QString, std::shared_ptr<OneShot<>>> asking_;
  mutable std::map<const Json*, std::pair<std::weak_ptr<const Json>, std::function<bool()>>> publishChecks_;
  QList<Allowance> revoked_;
  bool ended_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vexa
