#pragma once

#include <QWidget>
#include <functional>

#include "vexa/app/di/app_services.h"

namespace vexa {

// The Markdown viewer is a feature above the window shell: the application module installs the
// maker that builds a viewer window's content, and a viewer window without one shows the file's name.
struct MarkdownViewerWindowRequest {
  const MarkdownWindowRequest& request;
  std::function<void()> close;  // closes the window
  QWidget* parent = nullptr;
};
using MarkdownViewerMaker = std::function<QWidget*(const MarkdownViewerWindowRequest&)>;

void setMarkdownViewerMaker(MarkdownViewerMaker maker);
const MarkdownViewerMaker& markdownViewerMaker();

}  // namespace vexa
