#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

class QDBusConnection;

namespace vexa {

class WindowSupportChannel;

// Hands files, folders and pages to the desktop: `xdg-open` for opening, the file manager's
// org.freedesktop.FileManager1 interface for showing an item selected. Each fails with a failure
// whose sentence a screen shows unchanged.

// Runs a program to its end and gives its exit code; a program that cannot start fails with
// ProcessStartError. One that is still running after `patience` is taken as started and left to end
// on its own (an opener that waits for the program it launched).
QCoro::Task<int> runToEnd(QString program, QStringList arguments, std::optional<QString> workingFolder = {},
                          int patienceMs = 30'000);

// The session bus the reveal actions use (tests point it at a private bus).
QDBusConnection desktopBus();
void useDesktopBus(const QDBusConnection& bus);
// Back to the session bus of the environment.
void useSessionBus();

// "Folder is unavailable" when the folder does not exist.
QCoro::Task<void> openFolder(QString path);
// "Repository folder is unavailable" when the folder does not exist.
QCoro::Task<void> revealRepositoryFolder(QString path);
// Opens a repository's working file in its program; "Working file is unavailable" when it does not
// exist. A file that could run (executable, or a desktop entry) is shown in its folder instead: a
// repository's content is never started by opening it.
QCoro::Task<void> openWorkingFile(QString path);
// Shows the nearest existing item at or above the path, a file selected in its folder; "Folder is
// unavailable" when none exists.
QCoro::Task<void> revealWorkingPath(QString path);
// https pages (and http ones when `http`), with a host and no user info; ArgumentError for "uri"
// "Only https pages open" otherwise.
QCoro::Task<void> openWebPage(QString address, bool http = false);
// http(s) pages on "localhost" with an explicit port and no user info; ArgumentError for "uri"
// "Only pages on localhost open" otherwise.
QCoro::Task<void> openLocalPage(QString address);
// The checks of the two above, without opening anything.
bool isOpenableWebPage(const QString& address, bool http = false);
bool isOpenableLocalPage(const QString& address);

// Moves the item to the trash through the launcher; gives the item's new location.
QCoro::Task<QString> moveToTrash(WindowSupportChannel* channel, QString path);
// Whether some process holds the file open; absent when that cannot be told.
QCoro::Task<std::optional<bool>> fileIsOpen(WindowSupportChannel* channel, QString path);

// Chat pages open in windows of their own on macOS only: fails with "Pages open on macOS only for now.".
QCoro::Task<void> openChatPage();

}  // namespace vexa
