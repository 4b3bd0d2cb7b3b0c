#pragma once

#include "vexa_chat/src/base/meta_types.h"
#include <QObject>
#include <exception>
#include <functional>

namespace vexa {

// A single-listener stream of change ticks: each tick says only that something changed and is
// worth reading again. Nothing happens until listen(); cancel() (or destruction) ends the
// subscription, after which no signal is emitted. The signals are emitted on the thread the
// stream belongs to; connect with a receiver to have them delivered on the receiver's thread.
// A slot that wants to drop the stream uses deleteLater().
class ChangeStream : public QObject {
  Q_OBJECT
 public:
  struct Hooks {
    std::function<void(ChangeStream&)> onListen;
    std::function<void()> onCancel;
  };

  explicit ChangeStream(Hooks hooks, QObject* parent = nullptr);
  ~ChangeStream() override;

  // Starts the subscription; fails with StateError when listened to before.
  void listen();
  void cancel();

  bool isListening() const { return listening_; }
  bool isClosed() const { return closed_; }
  // Every folder of the watch is watched: from now on no change below it goes untold. A stream
  // whose producer never says so (or that closed) may miss changes.
  bool isReady() const { return ready_ && live(); }
  // The failure the stream ended with, if any.
  std::exception_ptr error() const { return error_; }

  // The producer's side: ignored once the stream is closed or cancelled.
  void add();
  void setReady();
  void addError(std::exception_ptr error);
  void close();

 signals:
  void changed();
  void failed(std::exception_ptr error);
  // The stream is closed: nothing follows.
  void ended();

 private:
  bool live() const { return listening_ && !closed_ && !cancelled_; }

  Hooks hooks_;
  bool listening_ = false;
  bool closed_ = false;
  bool cancelled_ = false;
  bool ready_ = false;
  std::exception_ptr error_;
};

}  // namespace vexa
