// One trashcan list entry as a door writes it, on the fixed date and time the list tests and
// benchmarks use, so that a test can say which lines a run must keep or remove.
#pragma once

#include <string>
#include <string_view>

#include "trashcan/trashcan_list.h"

namespace trashcan_test {

inline std::string DatedEntryLine(std::string_view phone, bool voice, std::string_view name,
                                  int number) {
    TrashcanEntry e;
    e.Phone = std::string(phone);
    e.Voice = voice;
    e.RealName = std::string(name);
    e.UserNumber = number;
    e.Date = "12/05/92";
    e.Time = "14:07:09";
    return TrashcanEntryLine(e);
}

}  // namespace trashcan_test
