#pragma once

#include <QList>
#include <QString>
#include <functional>

#include "vexa/app/restoration/saved_window.h"
#include "vexa_chat/src/base/json.h"

namespace QCoro {
template <typename T>
class Task;
}

namespace vexa {

class AgentTerminals;

// The terminal panels of one window. This stand-in keeps the saved panels and height as they
// were restored and hands them back unchanged.
class TerminalPanelBloc {
 public:
  TerminalPanelBloc(AgentTerminals& terminals, std::function<QString(const QString&)> projectRoot,
                    std::function<void()> changed);

  QCoro::Task<void> restore(QList<Json> terminals, double height);
  QList<Json> snapshot() const { return terminals_; }
  double height() const { return height_; }
  void close() { closed_ = true; }
  bool isClosed() const { return closed_; }

 private:
  AgentTerminals* agentTerminals_;
  std::function<QString(const QString&)> projectRoot_;
  std::function<void()> changed_;
  QList<Json> terminals_;
  double height_ = kDefaultTerminalHeight;
  bool closed_ = false;
};

}  // namespace vexa
