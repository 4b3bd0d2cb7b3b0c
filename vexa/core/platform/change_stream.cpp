#include "vexa/core/platform/change_stream.h"

#include "vexa_chat/src/base/failure.h"

namespace vexa {

ChangeStream::ChangeStream(Hooks hooks, QObject* parent) : QObject(parent), hooks_(std::move(hooks)) {}

ChangeStream::~ChangeStream() { cancel(); }

void ChangeStream::listen() {
  if (listening_) throw StateError(QStringLiteral("Stream has already been listened to."));
  listening_ = true;
  if (hooks_.onListen) hooks_.onListen(*this);
}

void ChangeStream::cancel() {
  if (!live()) {
    cancelled_ = true;
    return;
  }
  cancelled_ = true;
  if (hooks_.onCancel) hooks_.onCancel();
}

void ChangeStream::add() {
  if (live()) emit changed();
}

void ChangeStream::setReady() {
  if (live()) ready_ = true;
}

void ChangeStream::addError(std::exception_ptr error) {
  if (!live()) return;
  error_ = error;
  emit failed(error);
}

void ChangeStream::close() {
  if (!listening_ || closed_) return;
  closed_ = true;
  if (!cancelled_) emit ended();
}

}  // namespace vexa
