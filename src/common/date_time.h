// Dates and times as the logs, lists and message headers write them. Each query of the clock
// has a form that takes the date or time, so the formats can be checked for any day.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/packed_date.h"

// Full and short names: day 0 = Sunday .. 6 = Saturday, month 1..12 (empty outside).
std::string_view DayName(int dayOfWeek);
std::string_view ShortDayName(int dayOfWeek);
std::string_view MonthName(int month);
std::string_view ShortMonthName(int month);

// The current time, "07:05:09".
std::string TimeText();
std::string TimeTextOf(int hour, int minute, int second);

// The current date in a style: " " gives 'January 05, 1993', "F"/"f" 'Tue 05 Jan 93', a style
// starting with "S"/"s" '01/05/93' with the style's second character as separator ("/" when
// none). The short styles write the year less 1900 (100 for 2000). Other styles give "".
std::string DateText(std::string_view style);
std::string DateTextOf(std::string_view style, int year, int month, int day, int dayOfWeek);

// Age in completed years today; the birthday itself counts.
int16_t AgeFromBirthDate(PackedDate birth);
int16_t AgeOn(PackedDate birth, int year, int month, int day);
