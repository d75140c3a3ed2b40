// Dates and times in the three forms the logs, lists and headers use. The short forms write
// the year less 1900 without leading zeros, so 2000 comes out as 100: the lists the system has
// always written look that way, and readers of them expect it.
#include "common/date_time.h"

#include "common/text.h"
#include "platform/host/timing.h"

namespace {

constexpr std::string_view kDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                      "Thursday", "Friday", "Saturday"};
constexpr std::string_view kMonths[] = {"January",   "February", "March",    "April",
                                        "May",       "June",     "July",     "August",
                                        "September", "October",  "November", "December"};

}  // namespace

// An index outside the table gives an empty view instead of a read past the array. The views point
// at static text, so they stay valid after the call.
std::string_view DayName(int dayOfWeek) {
    return dayOfWeek >= 0 && dayOfWeek <= 6 ? kDays[dayOfWeek] : std::string_view();
}

std::string_view ShortDayName(int dayOfWeek) {
    // A substring from position 0 is allowed on an empty view, so a day that DayName turns away
    // stays empty here too.
    return DayName(dayOfWeek).substr(0, 3);
}

std::string_view MonthName(int month) {
    return month >= 1 && month <= 12 ? kMonths[month - 1] : std::string_view();
}

std::string_view ShortMonthName(int month) {
    return MonthName(month).substr(0, 3);
}

std::string TimeTextOf(int hour, int minute, int second) {
    return TwoDigits(static_cast<uint16_t>(hour)) + ":" + TwoDigits(static_cast<uint16_t>(minute)) +
           ":" + TwoDigits(static_cast<uint16_t>(second));
}

std::string TimeText() {
    // One reading of the clock supplies all three fields; a reading per field could mix two
    // moments, 07:59 and 08:00 into 07:00.
    DosDateTime now = Now();
    return TimeTextOf(now.hour, now.minute, now.second);
}

std::string DateTextOf(std::string_view style, int year, int month, int day, int dayOfWeek) {
    const std::string dd = TwoDigits(static_cast<uint16_t>(day));
    // 1993 gives 93; a year before 1900 comes out with a minus sign.
    const std::string yy = IntToText(year - 1900);
    if (style == " ") return std::string(MonthName(month)) + " " + dd + ", " + IntToText(year);
    if (style == "F" || style == "f")
        return std::string(ShortDayName(dayOfWeek)) + " " + dd + " " +
               std::string(ShortMonthName(month)) + " " + yy;
    if (!style.empty() && (style[0] == 'S' || style[0] == 's')) {
        // Only the second character counts: "S-" gives 01-05-93, and whatever follows it is
        // ignored.
        const std::string sep = style.size() >= 2 ? std::string(1, style[1]) : std::string("/");
        return TwoDigits(static_cast<uint16_t>(month)) + sep + dd + sep + yy;
    }
    return {};
}

std::string DateText(std::string_view style) {
    DosDateTime now = Now();
    return DateTextOf(style, now.year, now.month, now.day, now.dayOfWeek);
}

int16_t AgeOn(PackedDate birth, int year, int month, int day) {
    const int birthYear = PackedYear(birth);
    const int birthMonth = PackedMonth(birth);
    const int birthDay = PackedDay(birth);
    // This is the age before the birthday in the given year; the next line adds one once that day
    // is reached. Born 5 January 1970, asked for 5 January 1993: 1993 - 1971 = 22, then 23. A
    // birth date after the given day is not clamped and gives a negative age.
    int age = year - (birthYear + 1);
    if (month > birthMonth || (month == birthMonth && day >= birthDay)) ++age;
    return static_cast<int16_t>(age);
}

int16_t AgeFromBirthDate(PackedDate birth) {
    DosDateTime now = Now();
    return AgeOn(birth, now.year, now.month, now.day);
}
