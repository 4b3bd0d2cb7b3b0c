#include "vexa_chat/src/activity/iso_time.h"

#include <QDateTime>
#include <QRegularExpression>

namespace vexa {

namespace {

QString padded(long long value, int width) {
  return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

}  // namespace

QString formatIsoTime(WallTime time) {
  using namespace std::chrono;
  const auto day = floor<days>(time);
  const year_month_day date{day};
  const hh_mm_ss<Micros> clock{time - day};
  const int year = static_cast<int>(date.year());
  const QString yearText = (year >= 0 && year <= 9999)
                               ? padded(year, 4)
                               : (year < 0 ? QStringLiteral("-") : QStringLiteral("+")) +
                                     padded(std::abs(year), 6);
  const long long micros = clock.subseconds().count();
  QString text = yearText + QLatin1Char('-') + padded(unsigned(date.month()), 2) +
                 QLatin1Char('-') + padded(unsigned(date.day()), 2) + QLatin1Char('T') +
                 padded(clock.hours().count(), 2) + QLatin1Char(':') +
                 padded(clock.minutes().count(), 2) + QLatin1Char(':') +
                 padded(clock.seconds().count(), 2) + QLatin1Char('.') + padded(micros / 1000, 3);
  if (micros % 1000 != 0) text += padded(micros % 1000, 3);
  return text + QLatin1Char('Z');
}

std::optional<WallTime> parseIsoTime(const QString& text) {
  using namespace std::chrono;
  static const QRegularExpression pattern(QStringLiteral(
      R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d)(?:[ T](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?)"
      R"(( ?[zZ]| ?([-+])(\d\d)(?::?(\d\d))?)?)?\z)"));
  const auto match = pattern.match(text);
  if (!match.hasMatch()) return std::nullopt;
  auto number = [&](int group) { return match.captured(group).toInt(); };
  const int yearValue = number(1);
  const unsigned monthValue = unsigned(number(2));
  const unsigned dayValue = unsigned(number(3));
  const int hour = number(4), minute = number(5), second = number(6);
  const year_month_day date{year{yearValue}, month{monthValue}, day{dayValue}};
  if (!date.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  long long fraction = 0;
  if (match.hasCaptured(7)) {
    const QString digits = (match.captured(7) + QStringLiteral("000000")).left(6);
    fraction = digits.toLongLong();
  }
  WallTime time = sys_days(date) + hours(hour) + minutes(minute) + seconds(second) + Micros(fraction);
  if (match.hasCaptured(8)) {
    if (match.hasCaptured(9)) {
      const int offsetHours = number(10);
      const int offsetMinutes = match.hasCaptured(11) ? number(11) : 0;
      if (offsetMinutes > 59) return std::nullopt;
      const auto offset = hours(offsetHours) + minutes(offsetMinutes);
      time -= match.captured(9) == QLatin1String("-") ? -offset : offset;
    }
  } else {
    // No zone: the wall time is local.
    const QDateTime local(QDate(yearValue, int(monthValue), int(dayValue)),
                          QTime(hour, minute, second), Qt::LocalTime);
    time -= seconds(local.offsetFromUtc());
  }
  return time;
}

}  // namespace vexa
