#pragma once
// The handlers of ecrtool's command table (EcrTool.cpp), by the file that
// holds them. Each gets the arguments after its name.

#include "EcrTool.h"

#include "core/device/EcrRecords.h"

#include <functional>
#include <string>

// DeviceCommands.cpp: records as JSON lines, on the ECR façade.
int RunInfo(TToolContext& context, const TToolArgs& args);
int RunFisc(TToolContext& context, const TToolArgs& args);
int RunPluRead(TToolContext& context, const TToolArgs& args);
int RunPluWrite(TToolContext& context, const TToolArgs& args);
int RunPluDeleteAll(TToolContext& context, const TToolArgs& args);
int RunTaxesRead(TToolContext& context, const TToolArgs& args);
int RunTaxWrite(TToolContext& context, const TToolArgs& args);
int RunCashiersRead(TToolContext& context, const TToolArgs& args);
int RunCashiersWrite(TToolContext& context, const TToolArgs& args);
int RunAdvRead(TToolContext& context, const TToolArgs& args);
int RunAdvWrite(TToolContext& context, const TToolArgs& args);

// BackupCommands.cpp: a register's whole programming.
int RunBackup(TToolContext& context, const TToolArgs& args);
int RunRestore(TToolContext& context, const TToolArgs& args);
// backup's work once its arguments are checked: the register's whole
// programming is read, then pathFor names the file from the register's
// identification (false, with error, refuses to write one); written gets the
// path of the file written.
using TBackupPath = std::function<bool(const TECR_DeviceInfo& info, std::string& path, std::string& error)>;
int BackupRegister(TToolContext& context, const TBackupPath& pathFor, std::string* written);

// ConvertCommand.cpp and TransferCommands.cpp: PLU lists.
int RunConvert(TToolContext& context, const TToolArgs& args);
int RunLoad(TToolContext& context, const TToolArgs& args);
int RunSend(TToolContext& context, const TToolArgs& args);

// ExecCommand.cpp and PortsCommand.cpp: the line itself.
int RunExec(TToolContext& context, const TToolArgs& args);
int RunPorts(TToolContext& context, const TToolArgs& args);
// FindCommand.cpp: which ports a register answers on.
int RunFind(TToolContext& context, const TToolArgs& args);
