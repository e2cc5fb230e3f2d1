/*
 * Holds every run-time message as a global string that starts with its built-in text, and lists
 * each one in a table of key, variable and built-in text, all generated from the single
 * MSG_CATALOGUE list so the three can never fall out of step. LoadMessages walks that table in
 * catalogue order and hands each key to ReadMessage. ReadMessage either returns the decoded
 * translation or writes the current text back and flushes the file before the next key.
 * EncodeIniText and DecodeIniText convert line breaks between the in-memory CR bytes and the "|" a
 * file line can hold. RestoreBuiltInMessages resets every variable from the same table.
 */
#include "core/app/MsgINISupp.h"

#include "core/base/IniFile.h"

#include <stdexcept>

// Key and built-in text of every entry, in load order. Texts are
// Windows-1251 bytes. The fourth letter of S_AdvLinesLoaded is a Cyrillic ie
// (0xE5), not a Latin e: the text has always read so and is kept as it is.
#define MSG_CATALOGUE(X) \
    X(S_ECR, "ECR") \
    X(S_Date, "Date") \
    X(S_Model, "Model: ") \
    X(S_OTNumb, "SN Number: ") \
    X(S_FMNumb, "FM Number: ") \
    X(S_From, "from") \
    X(S_Min, "min") \
    X(S_Parameter, "Parameter") \
    X(S_Value, "Value") \
    X(S_Name1, "Name1") \
    X(S_Name2, "Name2") \
    X(S_Number, "Number") \
    X(S_Sum, "Sum") \
    X(S_SumPay, "Payed Sum:") \
    X(S_Oborot, "Turnover") \
    X(S_Price, "Price") \
    X(S_SellCnt, "Sell Count") \
    X(S_Quantity, "Quantity") \
    X(S_AvailQuant, "Avail.Quant.") \
    X(S_CountQuant, "Count Quant.") \
    X(S_SuppQuant, "Suppl.Quant.") \
    X(S_CustCount, "Cust.Count") \
    X(S_VOIDSum, "VOID Sum") \
    X(S_VOIDCnt, "VOID Count") \
    X(S_DiscSum, "Discount Sum") \
    X(S_DiscCnt, "Discount Count") \
    X(S_AddOnSum, "Add on Sum") \
    X(S_AddOnCnt, "Add on Count") \
    X(S_AddedSum, "Added Sum") \
    X(S_PayedOutSum, "Payed out Sum") \
    X(S_AddedCnt, "Added Count") \
    X(S_PayedOutCnt, "Payed out Count") \
    X(S_Barcode, "Barcode") \
    X(S_EcrName, "ECR Name") \
    X(S_Comment, "Comment") \
    X(S_SellPrice, "Sell Price") \
    X(S_BuyPrice, "Buy Price") \
    X(S_AvgSellPrice, "Av.SellPrice") \
    X(S_AvgBuyPrice, "AvgBuyPrice") \
    X(S_OldBuyPrice, "Old Buy Price") \
    X(S_PluGroup, "Plu Group") \
    X(S_PluSubGroup, "Plu Subgroup") \
    X(S_TaxGroip, "Tax Group") \
    X(S_PayType, "Pay Type") \
    X(S_MinQuant, "Min reserve") \
    X(S_SellTotal, "Sell Total") \
    X(S_BuyTotal, "Buy Total") \
    X(S_LeftQuant, "Left Quantity") \
    X(S_NewQuant, "New Quantity") \
    X(S_SearchBy, "Search By ") \
    X(S_Supplier, "Supplier") \
    X(S_Flags, "Flags") \
    X(S_Address1, "Address1") \
    X(S_Address2, "Address2") \
    X(S_VatNumber, "VAT Number") \
    X(S_Error_OpenComPort, "Could not initialize \rcommunication port: COM:") \
    X(S_Error_NoConnection, "Could not complete the connection with\rdevice No: ") \
    X(S_ECRHasTurnover, "ECR turnover report is not Zero!\r\rProbably the changes will not take effect even success result.\rPlease perform Z report to complete the operation.") \
    X(S_Error_SaveSettings, "Error saving the settings") \
    X(S_UnexpectedError, "Unexpected error: ") \
    X(S_ErrorInOperation, "Error during an operation") \
    X(S_NoConnection, "There is no connection with the device.") \
    X(S_InvalidPLUData, "Invalid input parameters.\rPlease validate PLU: ") \
    X(S_WrongFileFormat, "Wrong file format.") \
    X(S_ReadEcrError, "Error reading ECR.") \
    X(S_InvalidPluNumber, "Invalid plu number.") \
    X(S_InvalidNumber, "Invalid number.") \
    X(S_InvalidValue, "Invalid value") \
    X(S_DuplicateNumber, "The number is duplicated") \
    X(S_PluEcrNameIsRequired, "Plu ECR name is required.") \
    X(S_InvalidPrice, "Invalid Price.") \
    X(S_InvalidBarcode, "Invalid Barcode.") \
    X(S_ErrorInImportFile, "Error in the file for import:") \
    X(S_InvalidPeriod, "Invalid Period.") \
    X(S_ErrorInTotalZReport, "Error printing the daily Z.report \rThere is a started bon.") \
    X(S_SuccessConnection, "Succesful connection with ECR: ") \
    X(S_OperationCanceled, "Operation canceled by user.") \
    X(S_UserCancelOperation, "Do you want to cancel the operation?") \
    X(S_SuccesOperation, "Operation completed succesfully.") \
    X(S_FailOperation, "Operation failed:") \
    X(S_TaxNumbLoaded, "Tax number loaded.") \
    X(S_TaxGroupsLoaded, "Tax groupls loaded.") \
    X(S_AdvLinesLoaded, "Adv\xE5rtise lines loaded.") \
    X(S_OperatorsLoaded, "Operators loaded.") \
    X(S_OperatorLoaded, "An operator loaded: ") \
    X(S_SupGroupLoaded, "Plu subgroup loaded: ") \
    X(S_GroupsLoaded, "Plu groups loaded") \
    X(S_PaymentsLoaded, "Payments loaded.") \
    X(S_PercentsLoaded, "Percents Loaded.") \
    X(S_TimePeriodsLoaded, "Time periods Loaded.") \
    X(S_PluLoaded, "Loading plu: ") \
    X(S_DateTimeLoaded, "Date/Time loaded.") \
    X(S_TotalLoaded, "Total loaded.") \
    X(S_ParametersSet, "Parameters saved.") \
    X(S_AdvLinesSet, "Advertise lines saved.") \
    X(S_OperatorsSet, "Operators saved.") \
    X(S_OperatorSet, "Operator saved: ") \
    X(S_SupGroupSet, "Plu subgroup saved ") \
    X(S_PaymentsSet, "Payments saved.") \
    X(S_PercentsSet, "Discounts saved.") \
    X(S_TimePeriodsSet, "Time periods saved") \
    X(S_PluSet, "Plu saved: ") \
    X(S_PluDeleted, "Plu deleted: ") \
    X(S_DateTimeSet, "Date/Time saved.") \
    X(S_ConfirmPluReset, "Are you sure to abort the operation ?\r\nTo cancesl press \"YES\".\r\nIf you want to clear only readed\r\nparameterers, press \"Ignore\"") \
    X(S_ZeroPlues, "Zero plues.") \
    X(S_ZeroGroups, "Zero plu groups.") \
    X(S_ZeroTaxGroups, "Zero tax groups.") \
    X(S_ZeroSubGroups, "Zero plu subgroups.") \
    X(S_ZeroOperators, "Zero operators.") \
    X(S_ZeroTimePeriods, "Zero time periods.") \
    X(S_ZeroTotal, "Zero daily report.") \
    X(S_ConfirmPluDelete, "Please, confirm deleting selected plues.") \
    X(S_ConfirmOperation, "Please, confirm the operation.") \
    X(S_ConfirmSaveChgPlues, "plues are changed today.\r\nWould you like to save them in the ECR.") \
    X(S_ConfirmPluImport, "This operation will change plues.\r\nWould you like to continue?") \
    X(S_ConfirmImportError, "Would you like to ignore this row \r\nfrom the file and continue.") \
    X(S_ConfirmDeliveryQuit, "There is a delivery started.\r\nDo you want to cancel it?") \
    X(S_ConfirmDeliverySave, "Would you like to save the delivery?") \
    X(S_SearchFail, "There is no data\r\nconforming the condition.") \
    X(S_ConfirmInspectionQuit, "There is Inspectation started.\r\nWould you like to cancel it?") \
    X(S_ConfirmInspectionSave, "Would you like to save the inspectation?") \
    X(S_ErrorParameter1, "Invalid command parameter 1.\r\nWrong number of ECR") \
    X(S_ErrorParameter2, "Invalid command parameter 2.\r\nProgram expect \"PGSOTWD\" option") \
    X(S_ErrorParameter3, "Invalid command parameter 3.\r\nWrong file name or path.") \
    X(S_AutoReports, "ECR reports.") \
    X(S_PortReady, "ready") \
    X(S_PortMissing, "no such device") \
    X(S_PortLinkBroken, "the link leads nowhere") \
    X(S_PortNotDevice, "not a serial device") \
    X(S_PortNoPermission, "no permission") \
    X(S_PortJoinGroup, "no permission: add the user to the group ") \
    X(S_BackupRegister, "Back up register...") \
    X(S_RestoreRegister, "Restore register...") \
    X(S_BackupFiles, "Register backups") \
    X(S_ReadingRegister, "Reading the register...") \
    X(S_WritingRegister, "Writing to the register...") \
    X(S_ConfirmRestore, "Write this to the register?") \
    X(S_RegisterBackedUp, "The register was backed up to ") \
    X(S_RestoreStopped, "The restore stopped. So far: ") \
    X(S_RestoreMismatch, "The register does not match the backup after the restore:") \
    X(S_PluRowsChanged, "changed") \
    X(S_PluRowsNew, "new") \
    X(S_PluRowsMissing, "only in the ECR") \
    X(S_SendOtherChanges, "Send the other changes?") \
    X(S_PluRowsSent, "sent") \
    X(S_PluRowsVerified, "verified") \
    X(S_PluReadBackDiffers, "The ECR holds these items otherwise than sent: ") \
    X(S_PluNotReadBack, "Not read back from the ECR: ") \
    X(S_DiscardPluChanges, "The PLU list holds changes that were neither sent to the ECR nor saved to a file.\r\nDiscard them?") \
    X(S_CloseDuringTransfer, "An operation with the ECR is running.\r\nAbort it and close the program?") \
    X(S_PluRowsOf, "of") \
    X(S_PluRowsReadKeep, "read: keep them in place of the list?") \
    X(S_PluItemsSavedTo, "items saved to") \
    X(S_PluFileCut, "The file ends inside a record:") \
    X(S_PluFileCutRead, "items read, the last") \
    X(S_PluFileCutIgnored, "bytes ignored.") \
    X(S_PluWrittenToEcr, "Written to the ECR:") \
    X(S_PluNotWrittenList, "Not written:") \
    X(S_PluAllowedRange, "allowed") \
    X(S_PluRangeTo, "to") \
    X(S_PluNotAttempted, "not sent, the run stopped before it") \
    X(S_PluMoreRows, "more") \
    X(S_PluRowsWritten, "written") \
    X(S_PluRowsNotWritten, "not written") \
    X(S_ConfirmDeleteAllPlu, "Delete all PLU items of the register on") \
    X(S_FitToPageWidth, "Fit to page width") \
    X(S_SaveAsPdf, "Save as PDF") \
    X(S_EcrAddressLabel, "Network address, used instead of the port when given (tcp://HOST:PORT or rfc2217://HOST:PORT).") \
    X(S_AddressAnswers, "answers") \
    X(S_AddressChecking, "looking...") \
    X(S_InvalidEcrAddress, "The network address is not valid:") \
    X(S_FindRegister, "Find register") \
    X(S_FindingRegisters, "Looking for registers: ") \
    X(S_FoundRegisters, "Registers found") \
    X(S_FindNoRegister, "No register answered. Places probed: ") \
    X(S_FindPortHeld, "busy: another program holds the port") \
    X(S_FindColPort, "Port") \
    X(S_FindColPlace, "Device or address") \
    X(S_FindColModel, "Model") \
    X(S_FindColSerial, "Serial number") \
    X(S_FindColFiscalMemory, "Fiscal memory number") \
    X(S_FindUse, "Use this register") \
    X(S_FindCancel, "Cancel") \
    X(S_PortLinkMade, "The register's device now has the port number ") \
    X(S_LanguageAfterRestart, "The language changes when the program is started again.") \
    X(S_ProgressCancel, "Cancel") \
    X(S_SendChangesToAll, "Send changes to all registers") \
    X(S_RegisterListEmpty, "The register list is empty: add the shop's registers under Settings.") \
    X(S_RegisterListTitle, "Registers of the shop") \
    X(S_RegisterListNote, "\"Send changes to all registers\" sends to each of these.") \
    X(S_RegisterColName, "Name") \
    X(S_RegisterColPlace, "Port or address") \
    X(S_RegisterAdd, "Add...") \
    X(S_RegisterEdit, "Edit...") \
    X(S_RegisterRemove, "Remove") \
    X(S_ConfirmRemoveRegister, "Remove from the register list:") \
    X(S_RegisterListNotSaved, "The register list could not be saved; it stays as it was.") \
    X(S_RegisterDlgTitle, "Register") \
    X(S_RegisterName, "Name:") \
    X(S_RegisterPort, "Serial port (COM)") \
    X(S_RegisterAddress, "Network address, used instead of the port when given (tcp://HOST:PORT or rfc2217://HOST:PORT):") \
    X(S_RegisterOk, "OK") \
    X(S_RegisterNameMissing, "Give the register a name.") \
    X(S_RegisterNameChars, "The name holds characters the register's code page cannot hold.") \
    X(S_RegisterNameTaken, "The list already holds a register named") \
    X(S_RegisterPlaceTaken, "The list already reaches") \
    X(S_FindAddToList, "Add to the list") \
    X(S_FleetTitle, "Sending the changes to all registers") \
    X(S_FleetColRegister, "Register") \
    X(S_FleetColPhase, "Phase") \
    X(S_FleetColItems, "Items") \
    X(S_FleetColOutcome, "Outcome") \
    X(S_FleetAbort, "Abort") \
    X(S_FleetClose, "Close") \
    X(S_FleetAborting, "Stopping at the next record...") \
    X(S_FleetWaiting, "waiting") \
    X(S_FleetReading, "reading") \
    X(S_FleetSending, "sending") \
    X(S_FleetVerifying, "reading back") \
    X(S_FleetDone, "done") \
    X(S_FleetFailed, "failed") \
    X(S_FleetAborted, "aborted") \
    X(S_FleetAllDone, "Every register holds the changes.") \
    X(S_FleetNotAllDone, "Not every register holds the changes.") \
    X(S_FleetNothingToSend, "nothing to send") \
    X(S_FleetRowsRefused, "refused") \
    X(S_FleetRowsInvalid, "invalid") \
    X(S_FleetRowsDiffer, "held otherwise") \
    X(S_FleetHeldOtherwise, "the ECR holds it otherwise than sent") \
    X(S_FleetNotReadBack, "not read back") \
    X(S_FleetNotSent, "not sent, the run stopped before it") \
    X(S_FleetNotWritten, "not written, the register went away") \
    X(S_FleetRegistersHold, "registers hold the changes")

// Each entry becomes one definition whose name matches an extern in the header, initialised with
// its built-in text, so a view that reads a message before any language file is loaded sees the
// English text.
#define MSG_DEFINE(key, text) std::string key = text;
MSG_CATALOGUE(MSG_DEFINE)
#undef MSG_DEFINE

namespace {

// #key stringises the macro argument, so the INI key is spelled exactly like the variable, for
// example "S_ECR" for S_ECR. builtIn points at the string literal itself, which lives for the
// whole run.
#define MSG_ENTRY(key, text) TMsgEntry{#key, &key, text},
// The table holds only addresses and literals, so it is ready before any code runs and stays in
// the same order as the macro list.
const TMsgEntry kCatalogue[] = {MSG_CATALOGUE(MSG_ENTRY)};
#undef MSG_ENTRY

} // namespace

// The span views a static array, so it stays valid for the program's lifetime and callers never
// own or free it.
std::span<const TMsgEntry> MessageCatalogue()
{
    return kCatalogue;
}

void RestoreBuiltInMessages()
{
    // Copies from the literal into the variable. This also undoes a load that stopped part way,
    // where some texts are translated and others are not.
    for (const auto& e : kCatalogue)
        *e.text = e.builtIn;
}

std::string EncodeIniText(const std::string& text)
{
    // The output is never longer than the input, because each byte maps to at most one byte, so
    // one reservation suffices.
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // The cast keeps Windows-1251 bytes 128..255 above 32 where char is signed, so Cyrillic
        // text is kept rather than dropped as a control byte.
        const auto b = static_cast<unsigned char>(c);
        // Only CR marks a line break; LF is below 32 and is dropped. So "A\r\nB" encodes to "A|B",
        // and a lone "\rB" encodes to "|B" as well.
        if (b == '\r')
            out += '|';
        else if (b >= 32)
            out += c;
    }
    // A literal "|" in the text passes through unchanged and comes back as CR LF after
    // DecodeIniText, so it cannot survive a round trip.
    return out;
}

std::string DecodeIniText(const std::string& value)
{
    std::string out;
    // The 8 bytes of slack are only a guess, since each "|" adds one byte; a value with more bars
    // simply grows the string.
    out.reserve(value.size() + 8);
    for (char c : value) {
        // Always two bytes, whether the original break was CR alone or CR LF. A built-in "X\rY"
        // written to a file therefore reads back as "X\r\nY".
        if (c == '|')
            out += "\r\n";
        else
            out += c;
    }
    return out;
}

std::string ReadMessage(TIniFile& ini, const std::string& key, const std::string& current)
{
    // With an empty default, a missing key and an empty value look the same and both take the
    // write-back path below.
    std::string text = DecodeIniText(ini.ReadString(kMessagesSection, key, ""));
    if (!text.empty())
        return text;
    // Writes the caller's current text, not necessarily the built-in one. After an earlier load,
    // that is the text already taken from a previous file.
    ini.WriteString(kMessagesSection, key, EncodeIniText(current));
    // Flushed key by key: when the file turns out not to be writable, the
    // keys already read keep their new texts and the rest keep theirs.
    std::string error;
    // UpdateFile reports failure through the error string, which is thrown as it stands.
    // LoadMessages does not catch it, so the exception ends the whole load at this key.
    if (!ini.UpdateFile(error))
        throw std::runtime_error(error);
    // Returns current as passed in, with its original line breaks, rather than re-reading what was
    // just written.
    return current;
}

// A new file receives its keys appended in catalogue order, one flush per key, which makes it a
// template ready for hand translation.
void LoadMessages(const std::string& path)
{
    // One TIniFile serves every key, so each write-back is made through the same object that the
    // following keys are read from.
    TIniFile ini(path);
    // The variable is assigned only after ReadMessage returns. If a key throws, its variable and
    // every later one keep their previous texts.
    for (const auto& e : kCatalogue)
        *e.text = ReadMessage(ini, e.key, *e.text);
}
