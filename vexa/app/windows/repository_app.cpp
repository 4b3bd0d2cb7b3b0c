#include "vexa/app/windows/repository_app.h"

#include <QFileInfo>
#include <QVBoxLayout>

#include "vexa/core/theme/theme_choices.h"
#include "vexa_ui/src/theme/app_theme.h"
#include "vexa_ui/src/theme/theme_data.h"

namespace vexa {

RepositoryApp::RepositoryApp(const WindowContext& context, bool dark, std::optional<QString> notice, QWidget* parent)
    : QWidget(parent), name_(new QLabel(this)), notice_(new QLabel(this)) {
  setWidgetTheme(this, buildAppTheme(dark, AppThemeContrast::standard, std::nullopt));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(notice_);
  layout->addWidget(name_, 1, Qt::AlignCenter);
  name_->setText(context.path ? QFileInfo(*context.path).fileName() : context.workspaceId);
  notice_->setWordWrap(true);
  setNotice(std::move(notice));
}

void RepositoryApp::setNotice(std::optional<QString> notice) {
  notice_->setText(notice.value_or(QString()));
  notice_->setHidden(!notice.has_value());
}

}  // namespace vexa
