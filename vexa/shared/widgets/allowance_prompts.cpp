#include "vexa/shared/widgets/allowance_prompts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "vexa/app/workspace/agent_grants.h"
#include "vexa/app/workspace/git_workspace.h"
#include "vexa_chat/src/base/json.h"
#include "vexa_ui/src/controls/app_dialogs.h"
#include "vexa_ui/src/controls/app_glyphs.h"
#include "vexa_ui/src/controls/app_segmented.h"
#include "vexa_ui/src/controls/small_controls.h"
#include "vexa_ui/src/widgets/control_colors.h"
#include "vexa_ui/src/widgets/notice_text.h"

namespace vexa {

QList<std::optional<AllowanceScope>> AllowanceRequest::choices() const {
  QList<std::optional<AllowanceScope>> out;
  if (chatId) out << AllowanceScope::chat;
  if (projectId) out << AllowanceScope::project;
  if (everywhere) out << AllowanceScope::everywhere;
  if (once) out << std::nullopt;
  return out;
}

QString AllowanceDialog::choiceLabel(const AllowanceRequest& request, const std::optional<AllowanceScope>& choice) {
  if (!choice) return QStringLiteral("Only this time");
  switch (*choice) {
    case AllowanceScope::chat: return request.chatLabel.value_or(QStringLiteral("This chat"));
    case AllowanceScope::project:
      return request.projectName ? QStringLiteral("Project ") + *request.projectName : QStringLiteral("This project");
    case AllowanceScope::everywhere: return QStringLiteral("Every project");
  }
  return {};
}

QWidget* allowanceSectionView(const AllowanceSection& section, QWidget* parent) {
  auto* view = new QWidget(parent);
  auto* column = new QVBoxLayout(view);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  column->addWidget(plainLabel(section.title, 13, 600, TextRole::onSurface, view));
  for (int i = 0; i < section.items.size(); ++i) {
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    auto* marker = plainLabel(section.numbered ? QStringLiteral("%1.").arg(i + 1) : QStringLiteral("•"), 13, 400,
                              TextRole::secondary, view);
    marker->setFixedWidth(20);
    marker->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    row->addWidget(marker, 0, Qt::AlignTop);
    row->addWidget(new NoticeText(section.items[i], view), 1);
    column->addLayout(row);
  }
  return view;
}

AllowanceDialog::AllowanceDialog(AllowanceRequest request, QWidget* parent)
    : QDialog(parent), request_(std::move(request)) {
  setObjectName(QStringLiteral("allowance-dialog"));
  setWindowTitle(request_.question);
  setModal(true);
  const auto choices = request_.choices();
  if (!choices.isEmpty()) choice_ = choices.first();
  auto* column = new QVBoxLayout(this);
  auto* title = plainLabel(request_.question, 20, 600, TextRole::onSurface, this);
  title->setWordWrap(true);
  title->setObjectName(QStringLiteral("dialog-title"));
  column->addWidget(title);
  auto* content = new QWidget;
  content->setFixedWidth(500);
  auto* body = new QVBoxLayout(content);
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(0);
  body->addWidget(new NoticeText(request_.explanation, content));
  for (const auto& section : request_.sections) {
    body->addSpacing(16);
    body->addWidget(allowanceSectionView(section, content));
  }
  if (choices.size() >= 2) {
    body->addSpacing(16);
    AppSegmentedControl::Config segments;
    for (const auto& c : choices) {
      AppSegmentView view;
      view.label = choiceLabel(request_, c);
      segments.segments.push_back(view);
    }
    segments.selected = 0;
    segments.key = QStringLiteral("allowance-keep-for");
    segments.onChanged = [this, choices](int index) {
      choice_ = choices[index];
      keepFor_->setSelected(index);
    };
    keepFor_ = new AppSegmentedControl(segments, content);
    body->addWidget(new LabeledField(QStringLiteral("Keep this answer for"), keepFor_, content));
  }
  body->addSpacing(12);
  auto* note = plainLabel(QStringLiteral("You can take a kept answer back in Privacy… (main menu → Settings and tools)."),
                          12, 400, TextRole::secondary, content);
  note->setWordWrap(true);
  body->addWidget(note);
  auto* area = new QScrollArea(this);
  area->setFrameShape(QFrame::NoFrame);
  area->setWidgetResizable(true);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setWidget(content);
  area->setMinimumWidth(content->width() + 16);
  area->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  column->addWidget(area, 1);

  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  auto* refuse = new QPushButton(request_.levels.empty() ? QStringLiteral("Don’t allow") : QStringLiteral("Don't allow"), this);
  refuse->setObjectName(QStringLiteral("allowance-refuse"));
  refuse->setProperty("variant", QStringLiteral("text"));
  refuse->setAutoDefault(false);
  connect(refuse, &QPushButton::clicked, this, [this] { answerWith(false, std::nullopt); });
  actions->addWidget(refuse);
  if (request_.levels.empty()) {
    auto* allow = new QPushButton(QStringLiteral("Allow"), this);
    allow->setObjectName(QStringLiteral("allowance-allow"));
    allow->setProperty("variant", QStringLiteral("filled"));
    allow->setAutoDefault(false);
    connect(allow, &QPushButton::clicked, this, [this] { answerWith(true, std::nullopt); });
    actions->addWidget(allow);
  } else {
    for (const auto& [id, label] : request_.levels) {
      auto* allow = new QPushButton(label, this);
      allow->setObjectName(QStringLiteral("allowance-level-") + id);
      allow->setProperty("variant", QStringLiteral("filled"));
      allow->setAutoDefault(false);
      const std::optional<QString> level = id.isEmpty() ? std::nullopt : std::optional<QString>(id);
      connect(allow, &QPushButton::clicked, this, [this, level] { answerWith(true, level); });
      actions->addWidget(allow);
    }
  }
  column->addLayout(actions);
  new EscapeCloses(this);
  refuse->setFocus(Qt::OtherFocusReason);
}

void AllowanceDialog::answerWith(bool allowed, const std::optional<QString>& level) {
  answer_ = AllowanceAnswer{allowed, level, choice_};
  accept();
}

QCoro::Task<bool> askAllowance(QWidget* context, GitWorkspace& workspace, AllowanceRequest request) {
  const std::optional<Allowance> kept = workspace.allowances().find(request.feature, request.chatId, request.projectId);
  if (kept) {
    const auto choices = request.choices();
    if (request.levels.empty() || choices.contains(std::optional<AllowanceScope>(kept->scope))) {
      if (!kept->allowed) co_return false;
      if (request.levels.empty()) co_return true;
      for (const auto& [id, label] : request.levels) {
        if (kept->level && *kept->level == id) co_return true;
      }
    }
  }
  QPointer<AllowanceDialog> dialog = new AllowanceDialog(request, context ? context->window() : nullptr);
  std::optional<AllowanceAnswer> answer;
  QObject::connect(dialog, &QDialog::finished, dialog, [&answer, dialog] { answer = dialog->answer(); });
  co_await openDialog(dialog);
  if (!answer) co_return false;
  if (answer->scope) {
    Allowance allowance;
    allowance.feature = request.feature;
    allowance.title = request.title;
    allowance.scope = *answer->scope;
    allowance.target = *answer->scope == AllowanceScope::chat      ? request.chatId.value_or(QString())
                       : *answer->scope == AllowanceScope::project ? request.projectId.value_or(QString())
                                                                   : QString();
    allowance.allowed = answer->allowed;
    allowance.at = systemClock().now();
    allowance.level = answer->level;
    co_await workspace.answerAllowance(std::move(allowance));
  }
  co_return answer->allowed;
}

QCoro::Task<void> keepClickAnswer(GitWorkspace& workspace, QString chatId, QString feature,
                                  std::optional<QString> projectId, QString title) {
  const auto kept = workspace.allowances().find(feature, chatId, projectId);
  if (kept && kept->allowed) co_return;
  Allowance allowance;
  allowance.feature = feature;
  allowance.title = title;
  allowance.scope = AllowanceScope::chat;
  allowance.target = chatId;
  allowance.allowed = true;
  allowance.at = systemClock().now();
  co_await workspace.answerAllowance(std::move(allowance));
}

bool clickAllows(const GitWorkspace& workspace, const QString& feature, const std::optional<QString>& projectId,
                 const std::optional<QString>& chatId) {
  const auto kept = workspace.allowances().find(feature, chatId, projectId);
  return !kept || kept->allowed;
}

QString allowanceScopeLabel(const Allowance& allowance, const QList<ProjectProfile>& projects,
                            const QList<ComputerUseGrant>& grants,
                            const std::function<std::optional<QString>(const QString&)>& chatTitle) {
  QString what;
  if (!allowance.allowed) {
    what = QStringLiteral("Not allowed");
  } else if (allowance.level == QStringLiteral("read")) {
    what = QStringLiteral("Read only");
  } else if (allowance.level == QStringLiteral("act")) {
    what = QStringLiteral("Read and act");
  } else {
    what = QStringLiteral("Allowed");
  }
  static const QString agentPrefix = QStringLiteral("computer-agent:");
  switch (allowance.scope) {
    case AllowanceScope::chat:
      if (allowance.target.startsWith(agentPrefix)) {
        const QString id = allowance.target.mid(agentPrefix.size());
        for (const auto& grant : grants) {
          if (grant.id == id) return what + QStringLiteral(" for ") + grant.name;
        }
        return what + QStringLiteral(" for an outside agent no longer allowed");
      }
      if (chatTitle) {
        if (auto title = chatTitle(allowance.target)) return what + QStringLiteral(" in chat ") + *title;
      }
      return what + QStringLiteral(" in chat ") + allowance.target.left(8);
    case AllowanceScope::project:
      for (const auto& project : projects) {
        if (project.id == allowance.target) return what + QStringLiteral(" in project ") + project.name;
      }
      return what + QStringLiteral(" in a project no longer listed");
    case AllowanceScope::everywhere: return what + QStringLiteral(" in every project");
  }
  return what;
}

QString allowanceScopeLabel(const Allowance& allowance, const GitWorkspace& workspace,
                            const std::function<std::optional<QString>(const QString&)>& chatTitle) {
  QList<ComputerUseGrant> grants;
  const Json& kept = workspace.settings().kept;
  if (auto it = kept.find("computerUseGrants"); it != kept.end() && it->is_array()) {
    for (const Json& item : *it) {
      if (!item.is_object() || !item.contains("id") || !item["id"].is_string()) continue;
      ComputerUseGrant grant;
      grant.id = QString::fromStdString(item["id"].get<std::string>());
      if (item.contains("name") && item["name"].is_string()) grant.name = QString::fromStdString(item["name"].get<std::string>());
      grants << grant;
    }
  }
  return allowanceScopeLabel(allowance, workspace.settings().projects, grants, chatTitle);
}

}  // namespace vexa
