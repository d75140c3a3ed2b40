// What a validation may change in a user record, for the tests that check it changed nothing
// else: the security levels, the three values, both flag sets, the data phone and the SysOp's
// note. Everything else, the bytes behind a shorter counted string included, must stay.
#pragma once

#include <cstring>

#include "records/records.h"

namespace support {

// True when after equals before byte for byte but for the fields a validation writes.
inline bool OnlyValidationFieldsChanged(const UserRecord& before, const UserRecord& after) {
    UserRecord expected = before;
    expected.SL = after.SL;
    expected.DSL = after.DSL;
    expected.ValueA = after.ValueA;
    expected.ValueB = after.ValueB;
    expected.ValueC = after.ValueC;
    expected.LetterFlags = after.LetterFlags;
    expected.NumberedFlags = after.NumberedFlags;
    expected.DataPhone = after.DataPhone;
    expected.SysOpNote = after.SysOpNote;
    return std::memcmp(&expected, &after, sizeof after) == 0;
}

}  // namespace support
