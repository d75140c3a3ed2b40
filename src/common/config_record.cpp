// The configuration record's defaults and its loader. The loader reads what the file holds
// and corrects nothing: the setup utility is the only place settings are chosen.
#include "common/config_record.h"

#include "common/file_queries.h"
#include "platform/dos/exit.h"
#include "platform/dos/files.h"
#include "platform/dos/host_diagnostic.h"
#include "platform/dos/paths.h"
#include "platform/pc/console.h"

ConfigRecord DefaultConfig() {
    ConfigRecord c{};
    c.BbsPath = "C:\\BBS";
    c.MessageSubject = "Verdex Validation Attempt";
    c.HangupString = "^-~~~~~";
    c.HangupAttempts = 10;
    c.BusyString = "ATH1^M";
    c.PreInitString = "^-~~~~^+~~~~";
    c.InitString = "ATM1X4V1&C1&D2S0=0H0^M";
    c.DialString = "ATDT";
    c.WaitBeforeDial = 2;
    c.RecycleSeconds = 60;
    c.AdultAge = 0;
    c.AdultKey = '~';
    c.KidsKey = kNoKey;
    c.LongDistanceKey = kNoKey;
    c.DialAttempts = 5;
    c.PhoneValidations = 1;
    c.TimeoutMinutes = 3;
    c.AddSysOpComment = 1;
    c.SendBeeps = 1;
    c.AllowFonChange = 1;
    c.AllowLdCalls = 0;
    c.AddVoiceToTrash = 1;
    c.HangupOnUser = kHangupNever;
    c.UserAborts = 0;
    c.TrackNuisance = 0;
    c.NuisanceCalls = 2;
    c.NuisanceScreen = "NUISANCE";
    c.LowerNuisanceSl = 0;
    c.NuisanceSl = 1;
    c.OpeningScreen = "VRDXOPEN";
    c.PreValidateScreen = "OKAY2VAL";
    c.PostValidateScreen = "AFTERVAL";
    c.AlreadyValidScreen = "TRASHFON";
    c.NotLocalScreen = "NOTLOCAL";
    c.RulesDownload = 0;
    c.RulesForced = 0;
    c.Protocol = kProtocolDsz;
    c.PreDownloadScreen = "PRE-DOWN";
    c.RulesFile = "BBSRULES.TXT";
    c.LogFile = "VERDEX.LOG";
    c.LogLevel = 3;
    c.TrashcanList = "VRDXTRSH.FON";
    return c;
}

void LoadConfig(ConfigRecord& config, uint16_t& timeoutSeconds, uint8_t shareMode,
                uint16_t* lastDosError) {
    const std::string name = JoinPath(StartDirectoryPath(), kConfigFileName);
    const std::string origin(kDoorDirectoryOrigin);
    uint16_t dosError = kDosOk;
    const bool exists = FileExists(name, dosError);
    if (lastDosError) *lastDosError = dosError;
    if (!exists) {
        // Most often a board that is not set up yet: say which program makes the file.
        NoteFileFailure(kConfigFileFailed, name, origin);
        AddHostHint("vrdxcfg creates " + std::string(kConfigFileName) + " when run in " +
                    StartDirectoryPath() + " (\"tagbbs init DIR\" makes a demo board in DIR)");
        Halt(kConfigFileFailed);
    }
    RecordFile file(sizeof(ConfigRecord));
    if (file.Open(name, shareMode) != kDosOk) HaltOnFile(kConfigFileFailed, name, origin);
    if (file.Seek(0) != kDosOk) ConsoleWriteLine("Unable to Seek VRdx100.dat");
    // A short file still leaves the bytes it had in the record, and the run goes on with them.
    if (file.Read(&config) != kDosOk) {
        ConsoleWriteLine("Unable to Read VRdx100.dat");
        HostWarning(HostPathOf(name) + ": " + LastSystemErrorText() + " (a whole record is " +
                    std::to_string(sizeof(ConfigRecord)) +
                    " bytes; the run goes on with the bytes it has)");
    }
    file.Close();
    timeoutSeconds = static_cast<uint16_t>(config.TimeoutMinutes * 60);
}
