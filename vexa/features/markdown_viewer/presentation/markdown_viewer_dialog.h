#pragma once

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "vexa/app/di/app_services.h"
#include "vexa/features/markdown_viewer/bloc/markdown_viewer_bloc.h"
#include "vexa_ui/src/state/feature_view_state.h"

class QAbstractButton;
class QLabel;
class QStackedWidget;
class QTextBrowser;
class QUrl;

namespace vexa {

class AppProgressBar;
class AppSegmentedControl;
class AppToastController;
class CodeView;
class NoticeText;
class ViewerHeader;

// What a viewer is made from.
struct MarkdownViewerOptions {
  MarkdownViewerInputs inputs;
  int offset = 0;  // the first scroll offset, in logical pixels
  // None for a dialog; in a separate window, the action that closes the window.
  std::function<void()> onClose;
  // Reads files; the real reader unless a test stands in.
  MarkdownViewerBloc::Reader reader;
};

// Shows one text file: Markdown rendered (preview) or as highlighted source with line numbers (code),
// any other text file as code. Follows links between files with a history to go back, brings a line
// or heading into view, and copies, reads again, opens outside, reveals and moves to its own window.
class MarkdownViewerDialog : public FeatureViewState<MarkdownViewerBloc> {
 public:
  explicit MarkdownViewerDialog(MarkdownViewerOptions options, QWidget* parent = nullptr);
  ~MarkdownViewerDialog() override;

  // What is on screen, for tests and accessibility.
  QTextBrowser* preview() const { return preview_; }
  CodeView* codeView() const { return code_; }
  QString shownName() const;
  QString shownLocation() const;
  bool inWindow() const { return bool(options_.onClose); }
  AppToastController* toasts() const { return toasts_; }

  // Follows a link of the preview as a click does.
  void followLink(const QUrl& url);
  // The request a separate window would be opened with now.
  MarkdownWindowRequest windowRequest();

  // The name and location the header shows for a path.
  static QString nameOf(const QString& path);
  static QString locationOf(const QString& path, const std::optional<QString>& folder);

 protected:
  std::unique_ptr<MarkdownViewerBloc> createFeatureBloc() override;
  void buildFeature(const State& state) override;
  bool event(QEvent* event) override;

 private:
  void rememberScroll(const QString& path);
  void restoreScroll(const QString& path);
  void showDocument(const MarkdownFileShown& shown);
  void buildPreview(const MarkdownDocument& document);
  void bring(const MarkdownTarget& target);
  void scrollPreviewTo(int chunk);
  void toast(const QString& title, const QString& message);
  void close();
  void copyText();
  QCoro::Task<void> openWindow();
  // Hands the file to the desktop; a failure is said in a toast.
  QCoro::Task<void> handOver(QCoro::Task<void> (*action)(QString), QString title, QString message);
  QCoro::Task<void> openOutside();
  QCoro::Task<void> reveal();
  QCoro::Task<void> followPath(MdPathLink link);

  MarkdownViewerOptions options_;
  AppToastController* toasts_;
  ViewerHeader* header_;
  AppProgressBar* progress_;
  QStackedWidget* body_;
  QWidget* spinner_;
  QWidget* refusal_;
  NoticeText* refusalText_;
  QAbstractButton* refusalReveal_;
  QTextBrowser* preview_;
  CodeView* code_;
  QWidget* layer_;

  std::shared_ptr<const MarkdownFileRead> lastRead_;
  std::shared_ptr<const CodeRows> lastEarly_;
  QString shownPath_;
  bool previewBuilt_ = false;
  QList<int> chunkStarts_;
  QHash<QString, int> scrolls_;
  int lastTarget_ = -1;
  bool windowsDepend_ = false;
};

// Shows the viewer for a path as a modal dialog over the context's window; completes once it closed.
QCoro::Task<void> showMarkdownFile(QWidget* context, QString path, std::optional<QString> folder = std::nullopt,
                                   std::optional<int> line = std::nullopt, std::optional<QString> anchor = std::nullopt);

// The viewer as the whole content of a separate window (see installMarkdownViewerWindows).
void installMarkdownViewerWindows();

}  // namespace vexa
