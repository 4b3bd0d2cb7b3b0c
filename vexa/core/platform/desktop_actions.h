#pragma once

#include <QCoroTask>
#include <QString>

namespace vexa {

// Hands files and folders to the desktop. Each fails with a FileSystemError whose sentence a screen
// shows unchanged.
//
// For now both show the item's folder in the file manager; the desktop integration replaces the
// bodies (opening files in their program, revealing an item selected) without changing callers.

// Opens a repository's working file; "Working file is unavailable" when it does not exist.
QCoro::Task<void> openWorkingFile(QString path);

// Shows the nearest existing item at or above the path; "Folder is unavailable" when none exists.
QCoro::Task<void> revealWorkingPath(QString path);

}  // namespace vexa
