#pragma once

#include <QCoroTask>
#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "vexa/features/windows/bloc/saved_windows_data.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace vexa {

struct RepositoryActions;

// The texts the dialog shows, apart from the widgets.
struct SavedWindowsText {
  using NameOf = std::function<QString(const QString& workspaceId)>;
  // Workspace name · last folder of the path (or "Home") · the change's path.
  static QString title(const SavedWindow& window, const NameOf& nameOf);
  static bool matches(const SavedWindow& window, const QString& title, const QString& query);
  static QString header(const QList<SavedWindow>& windows);
  static QString details(const SavedWindow& window, bool open);
  static QString forgetOne(const QString& title, int drafts);
  static QString forgetSpare(int count);
};

// Every window of the window archive, open or closed: search, reopen one, forget some.
// finished() leaves the chosen window's id, or none.
class SavedWindowsDialog : public QDialog {
  Q_OBJECT

 public:
  struct Config {
    QList<SavedWindow> windows;
    SavedWindowsText::NameOf nameOf;
    std::function<bool(const QString& id)> isOpen;
    std::function<QCoro::Task<void>(QStringList ids)> forget;
  };
  explicit SavedWindowsDialog(Config config, QWidget* parent = nullptr);
  ~SavedWindowsDialog() override;

  const std::optional<QString>& chosen() const { return chosen_; }
  const SavedWindowsData& data() const { return data_; }
  QList<SavedWindow> spare() const;

 private:
  void rebuild();
  void choose(const QString& id);
  QCoro::Task<void> forgetWindows(QList<SavedWindow> windows, QString confirmation);

  Config config_;
  SavedWindowsData data_;
  std::optional<QString> chosen_;
  QLabel* header_ = nullptr;
  QLineEdit* search_ = nullptr;
  QLabel* message_ = nullptr;
  QWidget* list_ = nullptr;
  QVBoxLayout* rows_ = nullptr;
  QPushButton* spareButton_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Shows the dialog with the window's actions; reopens the chosen window through them.
QCoro::Task<std::optional<QString>> showSavedWindows(QWidget* context, const RepositoryActions& actions);

}  // namespace vexa
