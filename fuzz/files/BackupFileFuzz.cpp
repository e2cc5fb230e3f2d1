// The backup-file reader on arbitrary text. It fills the backup only when
// the whole text is sound and says why otherwise; a backup it accepts must
// write as a file that reads back to the same backup, text for text.

#include "core/backup/BackupFile.h"
#include "FuzzCheck.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    TRegisterBackup backup;
    backup.Time = "untouched";
    std::string error;
    if (!BackupFromJson(text, backup, error)) {
        CHECK(!error.empty());
        CHECK(backup.Time == "untouched" && backup.Content.Plues.empty() && backup.Content.Cashiers.empty());
        return 0;
    }
    const std::string written = BackupToJson(backup);
    TRegisterBackup again;
    std::string againError;
    const bool readAgain = BackupFromJson(written, again, againError);
    if (!readAgain)
        std::fprintf(stderr, "its own file refused: %s\n", againError.c_str());
    CHECK(readAgain);
    CHECK(BackupToJson(again) == written);
    CHECK(again.Time == backup.Time && again.Content.Plues == backup.Content.Plues &&
          again.Content.Taxes == backup.Content.Taxes && again.Content.Cashiers == backup.Content.Cashiers);
    return 0;
}
