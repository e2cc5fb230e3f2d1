/*
 * Checks how the message catalogue is tied to a language file. Each catalogue entry pairs a key
 * with a global string variable and its built-in text. LoadMessages walks the entries in catalogue
 * order against the "[App Messages]" section: it takes each present value through DecodeIniText,
 * and for each key that is missing or empty it writes the current text through EncodeIniText. The
 * encoding pair, ReadMessage and the shipped Bulgarian translation are also checked on their own.
 * Every test works on files in a fresh TempDir, and since the texts are process-wide variables,
 * the fixture puts the built-in texts back around each test.
 */
#include "core/app/MsgINISupp.h"
#include "core/base/FileUtil.h"
#include "core/base/IniFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <sys/stat.h>

namespace {

// What an empty language file holds after one load: every key in load order
// with its built-in text as written into a file (line breaks as "|").
const char* const kFilledSection[] = {
    "S_ECR=ECR",
    "S_Date=Date",
    "S_Model=Model: ",
    "S_OTNumb=SN Number: ",
    "S_FMNumb=FM Number: ",
    "S_From=from",
    "S_Min=min",
    "S_Parameter=Parameter",
    "S_Value=Value",
    "S_Name1=Name1",
    "S_Name2=Name2",
    "S_Number=Number",
    "S_Sum=Sum",
    "S_SumPay=Payed Sum:",
    "S_Oborot=Turnover",
    "S_Price=Price",
    "S_SellCnt=Sell Count",
    "S_Quantity=Quantity",
    "S_AvailQuant=Avail.Quant.",
    "S_CountQuant=Count Quant.",
    "S_SuppQuant=Suppl.Quant.",
    "S_CustCount=Cust.Count",
    "S_VOIDSum=VOID Sum",
    "S_VOIDCnt=VOID Count",
    "S_DiscSum=Discount Sum",
    "S_DiscCnt=Discount Count",
    "S_AddOnSum=Add on Sum",
    "S_AddOnCnt=Add on Count",
    "S_AddedSum=Added Sum",
    "S_PayedOutSum=Payed out Sum",
    "S_AddedCnt=Added Count",
    "S_PayedOutCnt=Payed out Count",
    "S_Barcode=Barcode",
    "S_EcrName=ECR Name",
    "S_Comment=Comment",
    "S_SellPrice=Sell Price",
    "S_BuyPrice=Buy Price",
    "S_AvgSellPrice=Av.SellPrice",
    "S_AvgBuyPrice=AvgBuyPrice",
    "S_OldBuyPrice=Old Buy Price",
    "S_PluGroup=Plu Group",
    "S_PluSubGroup=Plu Subgroup",
    "S_TaxGroip=Tax Group",
    "S_PayType=Pay Type",
    "S_MinQuant=Min reserve",
    "S_SellTotal=Sell Total",
    "S_BuyTotal=Buy Total",
    "S_LeftQuant=Left Quantity",
    "S_NewQuant=New Quantity",
    "S_SearchBy=Search By ",
    "S_Supplier=Supplier",
    "S_Flags=Flags",
    "S_Address1=Address1",
    "S_Address2=Address2",
    "S_VatNumber=VAT Number",
    "S_Error_OpenComPort=Could not initialize |communication port: COM:",
    "S_Error_NoConnection=Could not complete the connection with|device No: ",
    "S_ECRHasTurnover=ECR turnover report is not Zero!||Probably the changes will not take effect even success result.|Please perform Z report to complete the operation.",
    "S_Error_SaveSettings=Error saving the settings",
    "S_UnexpectedError=Unexpected error: ",
    "S_ErrorInOperation=Error during an operation",
    "S_NoConnection=There is no connection with the device.",
    "S_InvalidPLUData=Invalid input parameters.|Please validate PLU: ",
    "S_WrongFileFormat=Wrong file format.",
    "S_ReadEcrError=Error reading ECR.",
    "S_InvalidPluNumber=Invalid plu number.",
    "S_InvalidNumber=Invalid number.",
    "S_InvalidValue=Invalid value",
    "S_DuplicateNumber=The number is duplicated",
    "S_PluEcrNameIsRequired=Plu ECR name is required.",
    "S_InvalidPrice=Invalid Price.",
    "S_InvalidBarcode=Invalid Barcode.",
    "S_ErrorInImportFile=Error in the file for import:",
    "S_InvalidPeriod=Invalid Period.",
    "S_ErrorInTotalZReport=Error printing the daily Z.report |There is a started bon.",
    "S_SuccessConnection=Succesful connection with ECR: ",
    "S_OperationCanceled=Operation canceled by user.",
    "S_UserCancelOperation=Do you want to cancel the operation?",
    "S_SuccesOperation=Operation completed succesfully.",
    "S_FailOperation=Operation failed:",
    "S_TaxNumbLoaded=Tax number loaded.",
    "S_TaxGroupsLoaded=Tax groupls loaded.",
    "S_AdvLinesLoaded=Adv\xE5" "rtise lines loaded.",
    "S_OperatorsLoaded=Operators loaded.",
    "S_OperatorLoaded=An operator loaded: ",
    "S_SupGroupLoaded=Plu subgroup loaded: ",
    "S_GroupsLoaded=Plu groups loaded",
    "S_PaymentsLoaded=Payments loaded.",
    "S_PercentsLoaded=Percents Loaded.",
    "S_TimePeriodsLoaded=Time periods Loaded.",
    "S_PluLoaded=Loading plu: ",
    "S_DateTimeLoaded=Date/Time loaded.",
    "S_TotalLoaded=Total loaded.",
    "S_ParametersSet=Parameters saved.",
    "S_AdvLinesSet=Advertise lines saved.",
    "S_OperatorsSet=Operators saved.",
    "S_OperatorSet=Operator saved: ",
    "S_SupGroupSet=Plu subgroup saved ",
    "S_PaymentsSet=Payments saved.",
    "S_PercentsSet=Discounts saved.",
    "S_TimePeriodsSet=Time periods saved",
    "S_PluSet=Plu saved: ",
    "S_PluDeleted=Plu deleted: ",
    "S_DateTimeSet=Date/Time saved.",
    "S_ConfirmPluReset=Are you sure to abort the operation ?|To cancesl press \"YES\".|If you want to clear only readed|parameterers, press \"Ignore\"",
    "S_ZeroPlues=Zero plues.",
    "S_ZeroGroups=Zero plu groups.",
    "S_ZeroTaxGroups=Zero tax groups.",
    "S_ZeroSubGroups=Zero plu subgroups.",
    "S_ZeroOperators=Zero operators.",
    "S_ZeroTimePeriods=Zero time periods.",
    "S_ZeroTotal=Zero daily report.",
    "S_ConfirmPluDelete=Please, confirm deleting selected plues.",
    "S_ConfirmOperation=Please, confirm the operation.",
    "S_ConfirmSaveChgPlues=plues are changed today.|Would you like to save them in the ECR.",
    "S_ConfirmPluImport=This operation will change plues.|Would you like to continue?",
    "S_ConfirmImportError=Would you like to ignore this row |from the file and continue.",
    "S_ConfirmDeliveryQuit=There is a delivery started.|Do you want to cancel it?",
    "S_ConfirmDeliverySave=Would you like to save the delivery?",
    "S_SearchFail=There is no data|conforming the condition.",
    "S_ConfirmInspectionQuit=There is Inspectation started.|Would you like to cancel it?",
    "S_ConfirmInspectionSave=Would you like to save the inspectation?",
    "S_ErrorParameter1=Invalid command parameter 1.|Wrong number of ECR",
    "S_ErrorParameter2=Invalid command parameter 2.|Program expect \"PGSOTWD\" option",
    "S_ErrorParameter3=Invalid command parameter 3.|Wrong file name or path.",
    "S_AutoReports=ECR reports.",
    "S_PortReady=ready",
    "S_PortMissing=no such device",
    "S_PortLinkBroken=the link leads nowhere",
    "S_PortNotDevice=not a serial device",
    "S_PortNoPermission=no permission",
    "S_PortJoinGroup=no permission: add the user to the group ",
    "S_BackupRegister=Back up register...",
    "S_RestoreRegister=Restore register...",
    "S_BackupFiles=Register backups",
    "S_ReadingRegister=Reading the register...",
    "S_WritingRegister=Writing to the register...",
    "S_ConfirmRestore=Write this to the register?",
    "S_RegisterBackedUp=The register was backed up to ",
    "S_RestoreStopped=The restore stopped. So far: ",
    "S_RestoreMismatch=The register does not match the backup after the restore:",
    "S_PluRowsChanged=changed",
    "S_PluRowsNew=new",
    "S_PluRowsMissing=only in the ECR",
    "S_SendOtherChanges=Send the other changes?",
    "S_PluRowsSent=sent",
    "S_PluRowsVerified=verified",
    "S_PluReadBackDiffers=The ECR holds these items otherwise than sent: ",
    "S_PluNotReadBack=Not read back from the ECR: ",
    "S_DiscardPluChanges=The PLU list holds changes that were neither sent to the ECR nor saved to a file.|Discard them?",
    "S_CloseDuringTransfer=An operation with the ECR is running.|Abort it and close the program?",
    "S_PluRowsOf=of",
    "S_PluRowsReadKeep=read: keep them in place of the list?",
    "S_PluItemsSavedTo=items saved to",
    "S_PluFileCut=The file ends inside a record:",
    "S_PluFileCutRead=items read, the last",
    "S_PluFileCutIgnored=bytes ignored.",
    "S_PluWrittenToEcr=Written to the ECR:",
    "S_PluNotWrittenList=Not written:",
    "S_PluAllowedRange=allowed",
    "S_PluRangeTo=to",
    "S_PluNotAttempted=not sent, the run stopped before it",
    "S_PluMoreRows=more",
    "S_PluRowsWritten=written",
    "S_PluRowsNotWritten=not written",
    "S_ConfirmDeleteAllPlu=Delete all PLU items of the register on",
    "S_FitToPageWidth=Fit to page width",
    "S_SaveAsPdf=Save as PDF",
    "S_EcrAddressLabel=Network address, used instead of the port when given (tcp://HOST:PORT or rfc2217://HOST:PORT).",
    "S_AddressAnswers=answers",
    "S_AddressChecking=looking...",
    "S_InvalidEcrAddress=The network address is not valid:",
    "S_FindRegister=Find register",
    "S_FindingRegisters=Looking for registers: ",
    "S_FoundRegisters=Registers found",
    "S_FindNoRegister=No register answered. Places probed: ",
    "S_FindPortHeld=busy: another program holds the port",
    "S_FindColPort=Port",
    "S_FindColPlace=Device or address",
    "S_FindColModel=Model",
    "S_FindColSerial=Serial number",
    "S_FindColFiscalMemory=Fiscal memory number",
    "S_FindUse=Use this register",
    "S_FindCancel=Cancel",
    "S_PortLinkMade=The register's device now has the port number ",
    "S_LanguageAfterRestart=The language changes when the program is started again.",
    "S_ProgressCancel=Cancel",
    "S_SendChangesToAll=Send changes to all registers",
    "S_RegisterListEmpty=The register list is empty: add the shop's registers under Settings.",
    "S_RegisterListTitle=Registers of the shop",
    "S_RegisterListNote=\"Send changes to all registers\" sends to each of these.",
    "S_RegisterColName=Name",
    "S_RegisterColPlace=Port or address",
    "S_RegisterAdd=Add...",
    "S_RegisterEdit=Edit...",
    "S_RegisterRemove=Remove",
    "S_ConfirmRemoveRegister=Remove from the register list:",
    "S_RegisterListNotSaved=The register list could not be saved; it stays as it was.",
    "S_RegisterDlgTitle=Register",
    "S_RegisterName=Name:",
    "S_RegisterPort=Serial port (COM)",
    "S_RegisterAddress=Network address, used instead of the port when given (tcp://HOST:PORT or rfc2217://HOST:PORT):",
    "S_RegisterOk=OK",
    "S_RegisterNameMissing=Give the register a name.",
    "S_RegisterNameChars=The name holds characters the register's code page cannot hold.",
    "S_RegisterNameTaken=The list already holds a register named",
    "S_RegisterPlaceTaken=The list already reaches",
    "S_FindAddToList=Add to the list",
    "S_FleetTitle=Sending the changes to all registers",
    "S_FleetColRegister=Register",
    "S_FleetColPhase=Phase",
    "S_FleetColItems=Items",
    "S_FleetColOutcome=Outcome",
    "S_FleetAbort=Abort",
    "S_FleetClose=Close",
    "S_FleetAborting=Stopping at the next record...",
    "S_FleetWaiting=waiting",
    "S_FleetReading=reading",
    "S_FleetSending=sending",
    "S_FleetVerifying=reading back",
    "S_FleetDone=done",
    "S_FleetFailed=failed",
    "S_FleetAborted=aborted",
    "S_FleetAllDone=Every register holds the changes.",
    "S_FleetNotAllDone=Not every register holds the changes.",
    "S_FleetNothingToSend=nothing to send",
    "S_FleetRowsRefused=refused",
    "S_FleetRowsInvalid=invalid",
    "S_FleetRowsDiffer=held otherwise",
    "S_FleetHeldOtherwise=the ECR holds it otherwise than sent",
    "S_FleetNotReadBack=not read back",
    "S_FleetNotSent=not sent, the run stopped before it",
    "S_FleetNotWritten=not written, the register went away",
    "S_FleetRegistersHold=registers hold the changes",
};

class Messages : public ::testing::Test {
protected:
    // Tests assign the global text variables directly or through loads. Restoring before each test
    // makes its starting point independent of test order, and restoring after it lets later suites
    // start from the built-in texts too.
    void SetUp() override { RestoreBuiltInMessages(); }
    void TearDown() override { RestoreBuiltInMessages(); }

    // The lines of the file, without line ends.
    std::vector<std::string> Lines(const std::string& name) const
    {
        // Splits on LF and strips one trailing CR, so CR LF and LF files give the same lines;
        // "a\nb\n" and "a\nb" both give two lines, and an empty file gives none.
        std::vector<std::string> out;
        std::string content = dir.Read(name);
        size_t pos = 0;
        while (pos < content.size()) {
            size_t end = content.find('\n', pos);
            // The last line may lack an LF; it then runs to the end of the content.
            if (end == std::string::npos)
                end = content.size();
            std::string line = content.substr(pos, end - pos);
            // Only a CR right before the LF is removed; a CR elsewhere in the line stays part of
            // it.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            out.push_back(line);
            // Steps past the LF; when end was set to the content size, this goes beyond it and
            // ends the loop, so a final LF adds no empty line.
            pos = end + 1;
        }
        return out;
    }

    // A fresh directory per test; language files are written and read in it by name.
    TempDir dir;
};

} // namespace

// An empty file has no section, so every key is missing. The load writes the section header, then
// one line per catalogue entry in catalogue order, each holding the built-in text encoded.
TEST_F(Messages, EmptyFileReceivesEveryKeyInLoadOrder)
{
    dir.Write("New.lng", "");
    LoadMessages(dir.File("New.lng"));

    const auto lines = Lines("New.lng");
    // The reference lists every key of the catalogue, in its order.
    const size_t count = std::size(kFilledSection);
    // Guards the reference table: if the catalogue gains or loses an entry, this fails before the
    // line-by-line comparison can misalign.
    ASSERT_EQ(count, MessageCatalogue().size());
    // Header plus one line per key; anything after them is checked below.
    ASSERT_GE(lines.size(), count + 1);
    EXPECT_EQ(lines[0], "[App Messages]");
    for (size_t i = 0; i < count; ++i)
        EXPECT_EQ(lines[i + 1], kFilledSection[i]) << "line " << i + 1;
    // Lines beyond the keys may only be blank, so the writer may end the file with empty lines but
    // add no other content.
    for (size_t i = count + 1; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], "");

    // Nothing was in the file, so every text is still the built-in one.
    ASSERT_EQ(MessageCatalogue().size(), count);
    // text points at the global variable, so this compares the live value with the entry's
    // built-in copy.
    for (const auto& e : MessageCatalogue())
        EXPECT_EQ(*e.text, e.builtIn) << e.key;

    // Read back, the filled file gives the same texts, trailing blanks
    // included; only a lone CR comes back as CR LF.
    const std::string written = dir.Read("New.lng");
    // Second load over the file the first one filled: every key is now present and non-empty, so
    // nothing is written and the bytes stay the same.
    LoadMessages(dir.File("New.lng"));
    EXPECT_EQ(dir.Read("New.lng"), written) << "nothing is missing any more";
    // Checked on one variable by name, as well as through the catalogue below.
    EXPECT_EQ(S_Model, "Model: ");
    // Texts now come from the file, so each equals its built-in text after one encode and decode;
    // for example "initialize \rcommunication" is written as "initialize |communication" and read
    // back as "initialize \r\ncommunication".
    for (const auto& e : MessageCatalogue())
        EXPECT_EQ(*e.text, DecodeIniText(EncodeIniText(e.builtIn))) << e.key;
}

// Looks each key up in the catalogue and checks both the live text and the stored built-in text
// against a literal. The cases pick texts with trailing blanks, lone CR or CR LF breaks, embedded
// quotes, and the high byte at index 3 of S_AdvLinesLoaded.
TEST_F(Messages, BuiltInTextsKeepLineBreaksQuotesBlanksAndTheCyrillicLetter)
{
    struct Case {
        const char* key;
        const char* text;
    };
    // Built-in texts as literals: what kFilledSection shows as "|" appears here as the CR or CR LF
    // it really holds; S_ConfirmPluReset has CR LF, while S_ECRHasTurnover has lone CRs.
    const Case cases[] = {
        {"S_Model", "Model: "},
        {"S_OTNumb", "SN Number: "},
        {"S_FMNumb", "FM Number: "},
        {"S_SearchBy", "Search By "},
        {"S_Error_OpenComPort", "Could not initialize \rcommunication port: COM:"},
        {"S_Error_NoConnection", "Could not complete the connection with\rdevice No: "},
        {"S_ECRHasTurnover", "ECR turnover report is not Zero!\r\rProbably the changes will not take effect even success result.\rPlease perform Z report to complete the operation."},
        {"S_UnexpectedError", "Unexpected error: "},
        {"S_InvalidPLUData", "Invalid input parameters.\rPlease validate PLU: "},
        {"S_ErrorInTotalZReport", "Error printing the daily Z.report \rThere is a started bon."},
        {"S_SuccessConnection", "Succesful connection with ECR: "},
        {"S_AdvLinesLoaded", "Adv\xE5rtise lines loaded."},
        {"S_OperatorLoaded", "An operator loaded: "},
        {"S_SupGroupLoaded", "Plu subgroup loaded: "},
        {"S_PluLoaded", "Loading plu: "},
        {"S_OperatorSet", "Operator saved: "},
        {"S_SupGroupSet", "Plu subgroup saved "},
        {"S_PluSet", "Plu saved: "},
        {"S_PluDeleted", "Plu deleted: "},
        {"S_ConfirmPluReset", "Are you sure to abort the operation ?\r\nTo cancesl press \"YES\".\r\nIf you want to clear only readed\r\nparameterers, press \"Ignore\""},
        {"S_ConfirmSaveChgPlues", "plues are changed today.\r\nWould you like to save them in the ECR."},
        {"S_ConfirmPluImport", "This operation will change plues.\r\nWould you like to continue?"},
        {"S_ConfirmImportError", "Would you like to ignore this row \r\nfrom the file and continue."},
        {"S_ConfirmDeliveryQuit", "There is a delivery started.\r\nDo you want to cancel it?"},
        {"S_SearchFail", "There is no data\r\nconforming the condition."},
        {"S_ConfirmInspectionQuit", "There is Inspectation started.\r\nWould you like to cancel it?"},
        {"S_ErrorParameter1", "Invalid command parameter 1.\r\nWrong number of ECR"},
        {"S_ErrorParameter2", "Invalid command parameter 2.\r\nProgram expect \"PGSOTWD\" option"},
        {"S_ErrorParameter3", "Invalid command parameter 3.\r\nWrong file name or path."},
    };
    // Linear search by key; found stays null for a key the catalogue lacks, and the ASSERT then
    // ends the test instead of dereferencing it.
    for (const auto& c : cases) {
        const TMsgEntry* found = nullptr;
        for (const auto& e : MessageCatalogue())
            if (std::string(e.key) == c.key)
                found = &e;
        ASSERT_NE(found, nullptr) << c.key;
        // Checks the variable the entry points to, which the fixture restored to its built-in text
        // before the test.
        EXPECT_EQ(*found->text, c.text) << c.key;
        // Also checks the built-in copy the catalogue keeps apart from the variable.
        EXPECT_EQ(found->builtIn, std::string(c.text)) << c.key;
    }
    // The variables are the catalogue's own.
    EXPECT_EQ(S_AdvLinesLoaded[3], '\xE5');
    EXPECT_EQ(S_TaxGroip, "Tax Group");
    EXPECT_EQ(S_SuccesOperation, "Operation completed succesfully.");
    // Pointer comparison: the first entry's text is the address of S_ECR itself, so assigning the
    // variable changes what the catalogue reports.
    EXPECT_EQ(MessageCatalogue()[0].text, &S_ECR);
    // S_AutoReports is found by key rather than by index, so the check holds wherever it sits in
    // the order.
    const auto autoReports = std::find_if(MessageCatalogue().begin(), MessageCatalogue().end(),
                                          [](const TMsgEntry& e) { return std::string(e.key) == "S_AutoReports"; });
    ASSERT_NE(autoReports, MessageCatalogue().end());
    EXPECT_EQ(autoReports->text, &S_AutoReports);
}

// Encoding turns CR LF and a lone CR into one "|" each, drops a lone LF, tab and 0x01 (so "c\nd"
// joins as "cd"), and passes the high bytes tested and spaces unchanged. Decoding turns each "|"
// into CR LF and leaves every other byte, tab included, as it is.
TEST_F(Messages, EncodingTurnsLineBreaksIntoBarsAndDropsOtherControlCharacters)
{
    EXPECT_EQ(EncodeIniText("a\r\nb\rc\nd\te\x01" "f"), "a|b|cdef");
    EXPECT_EQ(EncodeIniText("\xC0\xFF\x80 x "), "\xC0\xFF\x80 x ");
    EXPECT_EQ(EncodeIniText(""), "");
    // Two bars in a row give two line breaks, so an empty line inside a text survives.
    EXPECT_EQ(DecodeIniText("a|b||c"), "a\r\nb\r\n\r\nc");
    EXPECT_EQ(DecodeIniText("\xE5\t"), "\xE5\t");
    // CR alone comes back from a file as CR LF.
    EXPECT_EQ(DecodeIniText(EncodeIniText("x\ry")), "x\r\ny");
}

// Present values replace the variables after decoding. An empty value counts as missing and is
// replaced in the file by the variable's current text, not its built-in one.
TEST_F(Messages, ValuesReplaceTextsAndEmptyValuesAreRewritten)
{
    dir.Write("Lang.lng",
              "[App Messages]\n"
              "S_SearchFail=Nothing|found\n"
              "S_ErrorInOperation=\n"
              "S_ECR=Kasa\n");
    // Set before the load so the rewritten value can be told apart from the built-in text.
    S_ErrorInOperation = "current text";
    LoadMessages(dir.File("Lang.lng"));
    EXPECT_EQ(S_SearchFail, "Nothing\r\nfound");
    EXPECT_EQ(S_ECR, "Kasa");
    // The empty value left the variable alone.
    EXPECT_EQ(S_ErrorInOperation, "current text");

    TIniFile ini(dir.File("Lang.lng"));
    // The rewrite reached the disk: a fresh TIniFile reads the current text back.
    EXPECT_EQ(ini.ReadString(kMessagesSection, "S_ErrorInOperation", ""), "current text");
    // Present values are not rewritten; the bar stays encoded in the file.
    EXPECT_EQ(ini.ReadString(kMessagesSection, "S_SearchFail", ""), "Nothing|found");
    // One key per catalogue entry: the empty value was replaced in place rather than added a
    // second time, and the missing keys were all added.
    EXPECT_EQ(ini.ReadSection(kMessagesSection).size(), MessageCatalogue().size());

    // A second load reads what the first one left and changes nothing.
    const std::string before = dir.Read("Lang.lng");
    LoadMessages(dir.File("Lang.lng"));
    EXPECT_EQ(S_SearchFail, "Nothing\r\nfound");
    EXPECT_EQ(dir.Read("Lang.lng"), before);
}

// Loads one language after another. A key the second file lacks keeps the text the first file set,
// and that text is written into the second file, so missing translations pass on from file to
// file.
TEST_F(Messages, KeyMissingFromTheNextLanguageKeepsAndSpreadsThePreviousText)
{
    dir.Write("A.lng", "[App Messages]\nS_SearchFail=From A\nS_ECR=A-ECR\n");
    LoadMessages(dir.File("A.lng"));
    dir.Write("B.lng", "[App Messages]\nS_ECR=B-ECR\n");
    // B lacks S_SearchFail, so this load writes "From A" into B.lng.
    LoadMessages(dir.File("B.lng"));
    EXPECT_EQ(S_SearchFail, "From A");
    EXPECT_EQ(S_ECR, "B-ECR");
    TIniFile b(dir.File("B.lng"));
    EXPECT_EQ(b.ReadString(kMessagesSection, "S_SearchFail", ""), "From A");
    // Other sections and comments of the file stay.
    dir.Write("C.lng", "; translator's note\n[MainForm]\nbtnPlues=P\n[App Messages]\nS_ECR=C\n");
    LoadMessages(dir.File("C.lng"));
    TIniFile c(dir.File("C.lng"));
    // MainForm's key is still readable after the load added the missing message keys.
    EXPECT_EQ(c.ReadString("MainForm", "btnPlues", ""), "P");
    // The comment line is checked in the raw file text.
    EXPECT_NE(dir.Read("C.lng").find("; translator's note"), std::string::npos);
}

// A path with no file behaves like an empty file: the load creates it and writes every key with
// its built-in text.
TEST_F(Messages, AbsentFileIsCreatedWithAllKeys)
{
    LoadMessages(dir.File("Fresh.lng"));
    TIniFile ini(dir.File("Fresh.lng"));
    EXPECT_EQ(ini.ReadSection(kMessagesSection).size(), MessageCatalogue().size());
    // One sample key checks that the values are the built-in texts the fixture restored.
    EXPECT_EQ(ini.ReadString(kMessagesSection, "S_AutoReports", ""), "ECR reports.");
}

// Missing keys are written as they are met, so a failed write ends the load there with a
// std::runtime_error naming the path. Keys before it were applied; the failing key and every later
// one keep their old text even if the file holds them.
TEST_F(Messages, UnwritableFileStopsTheLoadAtTheFirstMissingKey)
{
    // S_ECR and S_Date are present, S_Model (third) is not.
    const std::string content = "[App Messages]\nS_ECR=one\nS_Date=two\nS_OTNumb=four\n";
    dir.Write("Ro.lng", content);
    // Mode 0444: reading succeeds, and the write for the first missing key fails.
    ASSERT_EQ(::chmod(dir.File("Ro.lng").c_str(), 0444), 0);
    try {
        LoadMessages(dir.File("Ro.lng"));
        // Reached only if the load returned normally.
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + dir.File("Ro.lng"));
    }
    EXPECT_EQ(S_ECR, "one");
    EXPECT_EQ(S_Date, "two");
    // S_Model is the first key missing, so its write fails and the load stops there.
    EXPECT_EQ(S_Model, "Model: ");
    // S_OTNumb is in the file as "four" but comes after the failing key, so it is never taken.
    EXPECT_EQ(S_OTNumb, "SN Number: ");
    // The failed write left the file byte for byte as it was.
    EXPECT_EQ(dir.Read("Ro.lng"), content);
}

// ReadMessage on a TIniFile whose file does not exist yet: a missing key returns the default and
// stores it encoded, with the line break as a bar.
TEST_F(Messages, ReadMessageWritesAMissingKeyAtOnce)
{
    TIniFile ini(dir.File("One.lng"));
    EXPECT_EQ(ReadMessage(ini, "S_Custom", "line1\r\nline2"), "line1\r\nline2");
    // On disk already, before the object is gone.
    EXPECT_EQ(TIniFile(dir.File("One.lng")).ReadString(kMessagesSection, "S_Custom", ""), "line1|line2");
    // Once stored, the key is present: the new default is ignored, and the first text comes back
    // decoded with CR LF restored.
    EXPECT_EQ(ReadMessage(ini, "S_Custom", "other"), "line1\r\nline2");
}

// The shipped translation holds every key, so loading it writes nothing.
TEST_F(Messages, BulgarianFileIsCompleteAndCyrillic)
{
    // The shipped file is copied into the temp directory, so the load works on the copy and the
    // original stays untouched.
    std::string content;
    ASSERT_TRUE(ReadWholeFile(BULGARIAN_LNG, content));
    dir.Write("Bulgarian.lng", content);
    LoadMessages(dir.File("Bulgarian.lng"));
    // Unchanged bytes mean the load found every key present and non-empty.
    EXPECT_EQ(dir.Read("Bulgarian.lng"), content);
    // No entry was left at its built-in text.
    for (const auto& e : MessageCatalogue())
        EXPECT_NE(*e.text, e.builtIn) << e.key << " is not translated";
    // "Грешка ..." in Windows-1251: capital Ge is 0xC3.
    ASSERT_FALSE(S_ErrorInOperation.empty());
    EXPECT_EQ(static_cast<unsigned char>(S_ErrorInOperation[0]), 0xC3);
    // Line breaks come from bars in the file, decoded to CR LF on load.
    EXPECT_NE(S_SearchFail.find("\r\n"), std::string::npos);
}
