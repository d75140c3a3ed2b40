#include "common/date_time.h"

#include <gtest/gtest.h>

#include "platform/host/timing.h"
#include "platform/testing/hooks.h"

namespace {

TEST(DateText, ThreeStyles) {
    struct Case {
        const char* style;
        int year, month, day, dayOfWeek;
        const char* out;
    };
    // The short styles print the year less 1900 and don't cut it to two digits: 2005 gives 105 and
    // 2001 gives 101. An unknown style such as X gives an empty text.
    const Case cases[] = {
        {" ", 1993, 1, 5, 2, "January 05, 1993"}, {"F", 1993, 1, 5, 2, "Tue 05 Jan 93"},
        {"f", 2005, 12, 31, 6, "Sat 31 Dec 105"}, {"S", 1993, 1, 5, 2, "01/05/93"},
        {"S", 2001, 3, 9, 5, "03/09/101"},        {"S-", 1993, 3, 9, 2, "03-09-93"},
        {"s.", 2000, 10, 1, 0, "10.01.100"},      {"X", 1993, 1, 5, 2, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DateTextOf(c.style, c.year, c.month, c.day, c.dayOfWeek), c.out) << c.style;
}

TEST(DateText, UsesTheClock) {
    SetTestClock(DosDateTime{2026, 12, 22, 0, 7, 5, 9, 0});
    EXPECT_EQ(DateText(" "), "December 22, 2026");
    EXPECT_EQ(DateText("F"), "Tue 22 Dec 126");
    EXPECT_EQ(TimeText(), "07:05:09");
    UseRealClock();
}

TEST(TimeText, TwoDigitsEach) {
    EXPECT_EQ(TimeTextOf(7, 5, 9), "07:05:09");
    EXPECT_EQ(TimeTextOf(23, 59, 0), "23:59:00");
}

TEST(Names, FullAndShort) {
    EXPECT_EQ(DayName(3), "Wednesday");
    EXPECT_EQ(ShortDayName(4), "Thu");
    EXPECT_EQ(MonthName(9), "September");
    EXPECT_EQ(ShortMonthName(5), "May");
    EXPECT_EQ(MonthName(0), "");
    EXPECT_EQ(DayName(7), "");
}

TEST(AgeFromBirthDate, TheBirthdayCounts) {
    const PackedDate birth = MakePackedDate(1980, 6, 10);
    EXPECT_EQ(AgeOn(birth, 2000, 6, 9), 19);
    EXPECT_EQ(AgeOn(birth, 2000, 6, 10), 20);
    EXPECT_EQ(AgeOn(birth, 2000, 7, 1), 20);
    EXPECT_EQ(AgeOn(birth, 2000, 5, 31), 19);
    EXPECT_EQ(AgeOn(0, 1993, 1, 5), 93);  // a zero date: the current year less 1900
    SetTestClock(DosDateTime{2000, 6, 10, 0, 12, 0, 0, 0});
    EXPECT_EQ(AgeFromBirthDate(birth), 20);
    UseRealClock();
}

TEST(PackedDate, BitFields) {
    const PackedDate d = MakePackedDate(1993, 1, 5);
    // The day takes the low five bits, the month the next four, and the years since 1900 start at
    // bit 9: 47616 + 32 + 5 = 47653.
    EXPECT_EQ(d, (93 << 9) | (1 << 5) | 5);
    EXPECT_EQ(PackedYear(d), 1993);
    EXPECT_EQ(PackedMonth(d), 1);
    EXPECT_EQ(PackedDay(d), 5);
}

}  // namespace
