#pragma once

#include <QObject>
#include <QString>
#include <exception>

#include "vexa/app/diagnostics/crash_reporting.h"

class QNetworkAccessManager;

namespace vexa {

// The crash-report client. While started it catches fatal signals and uncaught exceptions and
// leaves a scrubbed report for each in its outbox folder; it posts waiting reports as JSON to its
// endpoint and removes each one the service accepted. With an empty endpoint nothing is sent.
//
// A fatal signal is caught on its own stack and handled with async-signal-safe calls only: the
// report's text around the signal name and the stack addresses is prepared when the client starts.
class CrashReportClient : public QObject {
 public:
  explicit CrashReportClient(QObject* parent = nullptr);
  ~CrashReportClient() override;

  // Installs the handlers and starts sending what waits in the outbox.
  QCoro::Task<void> start(CrashClientOptions options);
  // Removes the handlers; reports already in the outbox stay for a later start.
  QCoro::Task<void> close();
  bool started() const { return started_; }

  // Only the handlers, for a process that must not touch the network.
  void installHandlers(const CrashClientOptions& options);
  void removeHandlers();

  // Posts every report in the outbox; answers how many the service accepted.
  QCoro::Task<int> sendPending();
  // Writes the report of an exception to the outbox (through the before-send step); answers its
  // file, or an empty text when there is no outbox.
  QString recordException(std::exception_ptr error);

  const CrashClientOptions& options() const { return options_; }

 private:
  CrashClientOptions options_;
  bool started_ = false;
  QNetworkAccessManager* network_ = nullptr;
};

}  // namespace vexa
