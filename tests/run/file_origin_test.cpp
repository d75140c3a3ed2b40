// Which setting named a file, for the host's note of a failed file operation.
#include "run/file_origin.h"

#include <gtest/gtest.h>

#include "platform/dos/dos_error.h"
#include "platform/dos/exit.h"
#include "platform/dos/host_diagnostic.h"
#include "platform/testing/hooks.h"
#include "support/run_fixture.h"

namespace runtest {
namespace {

using namespace support;

// Checks how DoorFileOrigin traces a file name back to the setting that led to it, and how that
// text ends up in the host's note of a run-time error. SetUp maps drive C: to the start directory
// and fills in the settings, so DOS paths and host paths can name the same file.
class FileOriginTest : public RunTest {
protected:
    void SetUp() override {
        RunTest::SetUp();
        HostConfig host;
        host.SetDriveDirectory('C', Here());
        UseHostConfig(host);
        ConfigRecord& config = Door().Config;
        config.LogFile.assign("VERDEX.LOG");
        config.TrashcanList.assign("C:\\LISTS\\TRASH.FON");
        config.RulesFile.assign("BBSRULES.TXT");
        config.BbsPath.assign("C:\\BBS");
        Door().Status.DataDirPrimary.assign("C:\\BBS\\DATA\\");
        Door().Status.DataDirFallback.assign("C:\\BBS\\MORE\\");
    }
    std::string Here() const { return Door().StartDirectory; }
};

TEST_F(FileOriginTest, NamesTheSettingBehindTheFile) {
    struct Case {
        std::string file;
        const char* origin;
    };
    // The second case gives a host path for a setting written as a DOS path, so both must be
    // resolved before they are compared. USER.LST also lies below BbsPath, yet the closer data
    // directory is named. A path that no setting explains gives an empty text.
    const Case cases[] = {
        {"VERDEX.LOG", "LogFile in VRDX100.DAT"},
        {Here() + "/LISTS/TRASH.FON", "TrashcanList in VRDX100.DAT"},
        {"BBSRULES.TXT", "RulesFile in VRDX100.DAT"},
        {"C:\\BBS\\DATA\\USER.LST", "DataDirPrimary in STATUS.DAT"},
        {"C:\\BBS\\MORE\\VALIDATE.DAT", "DataDirFallback in STATUS.DAT"},
        {"C:\\BBS\\STATUS.DAT", "BbsPath in VRDX100.DAT"},
        {"NUISANCE.LST", "the current directory is the door's directory"},
        {"/nowhere/else.txt", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(DoorFileOrigin(c.file), c.origin) << c.file;
}

TEST_F(FileOriginTest, ARunTimeErrorNoteCarriesTheOrigin) {
    UseDoorFileOrigins();
    // Supplies the system's reason, which the note prints after the operation.
    NoteSystemError(ENOSPC);
    EXPECT_EQ(RunProgram([] { RunTimeError(kIoWriteError, "write", "VERDEX.LOG"); }),
              kIoWriteError);
    EXPECT_EQ(HostDiagnosticText("verdex", kIoWriteError),
              "verdex: " + Here() + "/VERDEX.LOG: write: No space left on device (LogFile in " +
                  "VRDX100.DAT)\n");
    // The note and the namer outlive RunProgram, so both are reset for later tests.
    ClearHostDiagnostic();
    SetFileOriginNamer(nullptr);
}

}  // namespace
}  // namespace runtest
