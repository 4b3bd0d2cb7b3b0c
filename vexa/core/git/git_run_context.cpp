#include "vexa/core/git/git_run_context.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace vexa {

std::optional<GitProgress> GitProgress::parse(const QString& line) {
  static const QRegularExpression pattern(QStringLiteral(
      "^(remote: )?\\s*([A-Za-z][A-Za-z ]*[A-Za-z]): +(?:(\\d+)% \\((\\d+)/(\\d+)\\)|(\\d+))"
      "(?:, (\\d+(?:\\.\\d+)? (?:bytes|B|[KMGT]i?B))(?: \\| (\\d+(?:\\.\\d+)? (?:bytes|B|[KMGT]i?B)/s))?)?"
      "(, done\\.?)?$"));
  const auto match = pattern.match(line.trimmed());
  if (!match.hasMatch()) return std::nullopt;
  GitProgress progress;
  progress.remote = match.hasCaptured(1);
  progress.phase = match.captured(2);
  if (match.hasCaptured(5)) {
    progress.done = match.captured(4).toLongLong();
    progress.total = match.captured(5).toLongLong();
  } else {
    progress.done = match.captured(6).toLongLong();
  }
  if (match.hasCaptured(7)) progress.size = match.captured(7);
  if (match.hasCaptured(8)) progress.rate = match.captured(8);
  return progress;
}

std::optional<double> GitProgress::fraction() const {
  if (!total || *total <= 0) return std::nullopt;
  return std::clamp(double(done) / double(*total), 0.0, 1.0);
}

QString GitProgress::summary() const {
  QString text = remote ? QStringLiteral("Remote: ") + phase : phase;
  if (!total) {
    text += QStringLiteral(" · ") + groupDigits(done);
  } else {
    const int percent = int(std::floor(fraction().value_or(0.0) * 100));
    text += QLatin1Char(' ') + QString::number(percent) + QStringLiteral("% · ") + groupDigits(done) +
            QStringLiteral(" of ") + groupDigits(*total);
  }
  if (size || rate) {
    QStringList details;
    if (size) details << *size;
    if (rate) details << QStringLiteral("at ") + *rate;
    text += QStringLiteral(" · ") + details.join(QLatin1Char(' '));
  }
  return text;
}

QString GitProgress::toString() const { return QStringLiteral("GitProgress(") + summary() + QLatin1Char(')'); }

QString groupDigits(qint64 n) {
  // Through the unsigned magnitude: the smallest qint64 has no positive counterpart.
  quint64 magnitude = n < 0 ? quint64(0) - quint64(n) : quint64(n);
  QString digits = QString::number(magnitude);
  for (qsizetype i = digits.size() - 3; i > 0; i -= 3) digits.insert(i, QLatin1Char(','));
  return n < 0 ? QLatin1Char('-') + digits : digits;
}

QStringList progressFlag(const GitRunContext& context, const QString& flag, const std::optional<QString>& fallback) {
  if (context.progress) return QStringList(flag);
  if (fallback) return QStringList(*fallback);
  return {};
}

QString GitProgress::withoutProgress(const QString& text) {
  QStringList kept;
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    if (!parse(line)) kept << line;
  }
  return kept.join(QLatin1Char('\n')).trimmed();
}

GitProgressReader::GitProgressReader(GitProgressListener progress, GitOutputListener output)
    : progress_(std::move(progress)), output_(std::move(output)) {}

void GitProgressReader::add(const QByteArray& chunk) {
  for (const char byte : chunk) {
    if (byte == '\r') {
      endLine(true);
    } else if (byte == '\n') {
      endLine(false);
    } else {
      buffer_.append(byte);
    }
  }
}

void GitProgressReader::endLine(bool overwritten) {
  if (buffer_.isEmpty()) return;
  const QString line = QString::fromUtf8(buffer_);
  buffer_.clear();
  if (output_) output_(line, overwritten);
  if (progress_) {
    if (auto parsed = GitProgress::parse(line)) progress_(*parsed);
  }
}

GitStop::GitStop(std::function<void()> onChange) : onChange_(std::move(onChange)) {}

void GitStop::stop() {
  if (requested()) return;
  signal_.complete();
  if (onChange_) onChange_();
}

void GitStop::enter() {
  used_ = true;
  ++running_;
  if (onChange_) onChange_();
}

void GitStop::leave() {
  --running_;
  if (onChange_) onChange_();
}

}  // namespace vexa
