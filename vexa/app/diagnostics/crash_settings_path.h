#pragma once

#include <QString>

namespace vexa {

// The settings file: $VEXA_SETTINGS when set, else $XDG_CONFIG_HOME/vexa/settings.secure
// ($XDG_CONFIG_HOME defaults to ~/.config). Crash reports wait beside it.
QString crashSettingsFilePath();

}  // namespace vexa
