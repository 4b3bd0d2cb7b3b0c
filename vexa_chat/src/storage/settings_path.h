#pragma once

#include <QString>

namespace vexa {

// The settings file: $VEXA_SETTINGS when set, else $XDG_CONFIG_HOME/vexa/settings.secure
// ($XDG_CONFIG_HOME defaults to ~/.config). The application's stores and the store key file live
// in its folder.
QString settingsFilePath();

// The folder of settingsFilePath().
QString settingsFolder();

}  // namespace vexa
