#pragma once

#include <QString>
#include <optional>

namespace vexa {

// The freedesktop.org trash: an item moves, in one rename, into the trash of its own file system
// with its .trashinfo record beside it. Nothing is ever deleted outright and nothing is copied
// between file systems; where no trash can keep the item it stays where it is.

// The home trash: $XDG_DATA_HOME/Trash, else ~/.local/share/Trash.
QString homeTrashFolder();

// The user's trash at the top of a file system other than the home trash's: "<top>/.Trash/<uid>"
// when "<top>/.Trash" is a real folder with the sticky bit, else "<top>/.Trash-<uid>"; made (0700)
// when missing, and used only when it is a real folder of this user. Nothing when neither is.
std::optional<QString> topFolderTrash(const QString& topFolder);

// Moves the item at the absolute path into its trash and answers its new place there (under the
// trash's "files" folder); on failure answers nothing, sets `error` and leaves the item in place.
std::optional<QString> moveToTrash(const QString& path, QString* error);

}  // namespace vexa
