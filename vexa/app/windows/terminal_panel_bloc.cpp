#include "vexa/app/windows/terminal_panel_bloc.h"

#include <QCoroTask>

namespace vexa {

TerminalPanelBloc::TerminalPanelBloc(AgentTerminals& terminals,
                                     std::function<QString(const QString&)> projectRoot,
                                     std::function<void()> changed)
    : agentTerminals_(&terminals), projectRoot_(std::move(projectRoot)), changed_(std::move(changed)) {}

QCoro::Task<void> TerminalPanelBloc::restore(QList<Json> terminals, double height) {
  terminals_ = std::move(terminals);
  height_ = height;
  co_return;
}

}  // namespace vexa
