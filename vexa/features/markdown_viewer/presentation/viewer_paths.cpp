#include "vexa/features/markdown_viewer/presentation/viewer_paths.h"

#include "vexa/core/platform/local_paths.h"

namespace vexa {

QString viewerTilde(const QString& path) { return LocalPaths::tilde(path); }

}  // namespace vexa
