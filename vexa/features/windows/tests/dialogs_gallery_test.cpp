#include <gtest/gtest.h>

#include "testing/test_support.h"

#include <QApplication>
#include <QDir>

#include "vexa/app/diagnostics/app_error_log.h"
#include "vexa/features/diagnostics/presentation/error_log_dialog.h"
#include "vexa/features/windows/presentation/saved_windows_dialog.h"
#include "vexa_ui/src/theme/app_theme.h"

using namespace vexa;

namespace {

using vexa::testing::galleryFolder;

struct Look {
  const char* name;
  bool dark;
  AppThemeContrast contrast;
};

SavedWindow saved(const QString& id, const QString& path, bool draft) {
  SavedWindow w;
  w.id = id;
  w.current.workspaceId = "ws";
  w.current.path = path;
  w.updatedAt = QDateTime(QDate(2026, 12, 17), QTime(18, 30, 0));
  SavedPage page;
  page.context = w.current;
  if (draft) page.draft = "Fix the build";
  w.pages << page;
  return w;
}

}  // namespace

class FeatureDialogsGallery : public ::testing::TestWithParam<Look> {};

TEST_P(FeatureDialogsGallery, RendersSavedWindowsAndErrorLog) {
  const Look look = GetParam();
  const QString suffix = QString::fromLatin1(look.name);
  QWidget window;
  setWidgetTheme(&window, buildAppTheme(look.dark, look.contrast, std::nullopt));
  SavedWindowsDialog::Config config;
  config.windows = {saved("a1", "/src/vexa", true), saved("b2", "/src/tools", false), saved("c3", "/src/notes", false)};
  config.nameOf = [](const QString&) { return QString("Work"); };
  config.isOpen = [](const QString& id) { return id == "a1"; };
  config.forget = [](QStringList) -> QCoro::Task<void> { co_return; };
  SavedWindowsDialog windows(config, &window);
  windows.show();
  QApplication::processEvents();
  EXPECT_TRUE(windows.grab().toImage().save(galleryFolder() + "/saved-windows-" + suffix + ".png"));

  FakeClock clock;
  AppErrorLog log([](const QString& t) { return t; }, clock);
  log.record("Fetch", "The fetch failed.", "remote: Repository not found.");
  log.record("Fetch", "The fetch failed.", "remote: Repository not found.");
  log.record("CommitBloc", "An operation failed (GitFailure).", "Last event: CommitRequested");
  ErrorLogDialog errors(log, &window);
  errors.show();
  QApplication::processEvents();
  EXPECT_TRUE(errors.grab().toImage().save(galleryFolder() + "/error-log-" + suffix + ".png"));
}

INSTANTIATE_TEST_SUITE_P(Looks, FeatureDialogsGallery,
                         ::testing::Values(Look{"light", false, AppThemeContrast::standard},
                                           Look{"dark", true, AppThemeContrast::standard},
                                           Look{"high-contrast", false, AppThemeContrast::high}),
                         [](const auto& info) {
                           QString name = QString::fromLatin1(info.param.name);
                           return name.replace('-', '_').toStdString();
                         });
