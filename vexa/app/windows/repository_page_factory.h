#pragma once

#include <QWidget>
#include <functional>

namespace vexa {

struct RepositoryActions;
class WindowBloc;

// The repository page is a feature above the window shell: the application module installs the
// maker that builds it, and a window without one shows its placeholder.
struct RepositoryPageRequest {
  WindowBloc& bloc;
  const RepositoryActions& actions;
  QWidget* parent = nullptr;
};
using RepositoryPageMaker = std::function<QWidget*(const RepositoryPageRequest&)>;

void setRepositoryPageMaker(RepositoryPageMaker maker);
const RepositoryPageMaker& repositoryPageMaker();

}  // namespace vexa
