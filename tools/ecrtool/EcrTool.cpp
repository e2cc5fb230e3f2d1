// ecrtool's command table and its one dispatcher: the global options, the
// help, the trace, then the command.

#include "EcrTool.h"
#include "FleetCommands.h"
#include "ToolCommands.h"

#include "core/app/RegisterList.h"
#include "core/base/ProgramDirs.h"
#include "core/link/LinkTrace.h"
#include "core/link/NetAddress.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <ostream>

namespace {

// Short names for the help column of kCommands. With kNoHelp, RunCommand never answers a lone
// --help itself, so the command's own Run receives it as an ordinary argument. kPlain prints only
// the synopsis in its usage line. kLine puts "[--port N | --device PATH]" before the synopsis.
constexpr TToolHelp kNoHelp = TToolHelp::None;
constexpr TToolHelp kPlain = TToolHelp::Plain;
constexpr TToolHelp kLine = TToolHelp::WithLineOptions;

// In name order: --help lists them as they stand here.
const TToolCommand kCommands[] = {
    {"adv-read", "adv-read", "Prints the ten receipt advertising lines as one JSON array of strings.", kLine, false,
     RunAdvRead},
    {"adv-write", "adv-write [FILE|-]", "Writes the ten advertising lines given as one JSON array of ten strings.",
     kLine, false, RunAdvWrite},
    {"backup", "backup FILE",
     "Reads the register's identification, fiscal status, alte taxes, PLU\n"
     "items, cashiers and advertising lines into FILE (one JSON document, see\n"
     "docs/backup-format.md). FILE is replaced only once everything was read.",
     kLine, true, RunBackup},
    {"cashiers-read", "cashiers-read",
     "Prints every cashier, one JSON object a line with the fields Number,\n"
     "Name, Password and the forbidding flags Sell, Admin, Reports, Program.",
     kLine, false, RunCashiersRead},
    {"cashiers-write", "cashiers-write [FILE|-]",
     "Writes the cashiers of FILE or standard input (UTF-8, one JSON object a\n"
     "line, fields as cashiers-read prints them; the first 30 only); an empty\n"
     "Name deletes that cashier.",
     kLine, false, RunCashiersWrite},
    {"convert", "convert IN OUT",
     "Converts a PLU list between file formats chosen by extension: .plu (the\n"
     "program's PLU files) and .jsonl (JSON lines, UTF-8); '-' reads JSON lines\n"
     "from stdin or writes them to stdout. One row a line, keyed by the PLU\n"
     "table's field names in this order:\n"
     "  {\"NUMB\":1,\"NAME\":\"Milk\",\"UNIT\":\"BUC\",\"TAX_GROUP\":2,\"PAY_TYPE\":1,\n"
     "   \"PLU_GROUP\":1,\"BARCODE\":\"501\",\"PRICE_SELL\":0.5,\"PLU_SUBGROUP\":1,\n"
     "   \"ALTE_TAXE\":\"\",\"TAX_VALUE\":\"\",\"COMMENT\":\"\",\"FLAGS\":\"000000000\"}\n"
     "All thirteen keys are required, in any order. NUMB is 1..29999, PRICE_SELL\n"
     "0..9999999.999 (any number), TAX_GROUP, PLU_GROUP and PLU_SUBGROUP 16-bit\n"
     "and PAY_TYPE 32-bit whole numbers; the others are strings, cut to 20\n"
     "characters (BARCODE 500, FLAGS 9: nine '0'/'1', flag 1 first, flag 8 marks\n"
     "the row deleted). Texts must be Windows-1251 characters. A .plu record\n"
     "keeps 24 characters of BARCODE and 15 of ALTE_TAXE and TAX_VALUE; a note\n"
     "on stderr names rows that were cut. Rows keep their order.\n"
     "Workbooks and CSV: .xlsx, .xls, .ods and .csv are read as the program's\n"
     "import reads them (the active sheet, rows from 3 until the number cell is\n"
     "empty; when row 2 holds column titles the program exports, in English or\n"
     "the program's language, each column is found by its title and a field\n"
     "without one gets a new item's value, otherwise thirteen columns in the\n"
     "export's order); .xlsx, .xls and .csv are written as the program exports\n"
     "all thirteen columns (.xls needs LibreOffice). A refused row is told as\n"
     "\"Excel file contain invalid data.\" with its row and column.\n"
     "A .pdf OUT is the program's printed list: every column, fitted to the\n"
     "width of an A4 page, titles and numbers on every page (not read).\n"
     "A refused row ends with status 1, its line (JSON) or record (.plu),\n"
     "counted from 1, and the reason; then no output is written.",
     kPlain, true, RunConvert},
    {"exec", "exec COMMAND [ARG...] [--data-file FILE]",
     "Sends the command line COMMAND ARG... (joined by blanks) and writes the\n"
     "register's reply bytes to stdout unchanged. --data-file sends the bytes of\n"
     "FILE ('-' for stdin) as the command's data, in packets of 512 bytes.\n"
     "A word that begins with '--' goes after '--'.\n"
     "Example: ecrtool --port 3 exec cat /sd0/db0/1",
     kNoHelp, false, RunExec},
    {"find", "find",
     "Probes every serial device this user may open (/dev/ttyS*, /dev/ttyUSB*,\n"
     "/dev/ttyACM*, the comN links) at once, and the place --device names (a\n"
     "network address such as tcp://192.168.1.77:4999, or a device path), each in\n"
     "a connection of its own with short limits. Prints one JSON object a line for\n"
     "each register that answered: path (the device, or the address), port (the N\n"
     "of --port N that reaches it, or null), busy (false), then the fields of\n"
     "info; and for each port another program holds: path, port, busy (true),\n"
     "which is not opened. Status 0 when a register answered. Writes no trace.",
     kPlain, false, RunFind},
    {"fisc", "fisc",
     "Prints whether the register is fiscal, its TIN and fiscal name as one\n"
     "JSON object: IsFiscal, Tin, Name.",
     kLine, false, RunFisc},
    {"info", "info",
     "Prints the register's identification as one JSON object: Model, Version,\n"
     "SerialNumber, FiscalMemoryNumber, DeviceType.",
     kLine, false, RunInfo},
    {"load", "load OUT",
     "Reads every PLU of the register into a PLU list, as the program's \"Load\n"
     "from ECR\" does, and writes it as OUT in a format of convert (.plu, .jsonl,\n"
     "'-' for JSON lines on stdout; see 'ecrtool convert --help' for the rows).\n"
     "A failed read writes nothing. A register value the PLU list refuses (a\n"
     "PLU numbered 30000, say) ends with its message and status 1, after the\n"
     "rows before it have been written.",
     kPlain, true, RunLoad},
    {"plu-delete-all", "plu-delete-all", "Marks every PLU item on the register as deleted.", kLine, false,
     RunPluDeleteAll},
    {"plu-read", "plu-read",
     "Prints every PLU item, one JSON object a line with the fields Number,\n"
     "Name, Barcode (comma-separated), Price, Group, AlteTaxeId, AlteTaxeName,\n"
     "TaxValue, SubGroup (the department), TaxGroup, PayType, Flags (nine \"0\"\n"
     "or \"1\", flag 1 first), Comment and Unit.",
     kLine, false, RunPluRead},
    {"plu-write", "plu-write [FILE|-]",
     "Writes the PLU items of FILE or standard input (UTF-8), one JSON object a\n"
     "line, each in a connection of its own. The fields are those plu-read\n"
     "prints, all of them required. Every line is checked before the first is\n"
     "sent; a bad one ends with status 1 and its line number. Stops at the first\n"
     "item the register refuses (those before it stay written).",
     kLine, false, RunPluWrite},
    {"ports", "ports",
     "Lists where the program looks for comN links (first line: folder, exists),\n"
     "then each link there and each /dev/ttyS*, /dev/ttyUSB* and /dev/ttyACM*, one\n"
     "JSON object a line: path, port (the N of COM N that opens it, or null),\n"
     "target (links only), exists, read and write (whether this user may), group.\n"
     "Opens no device.",
     kNoHelp, false, RunPorts},
    {"restore", "restore [--yes] [--dry-run] FILE",
     "Makes the register's programming equal to the backup FILE. Checks the\n"
     "whole file first, reads the register, prints the plan (what to write, and\n"
     "what the register holds beyond the backup, to delete) and asks before\n"
     "writing: --yes writes without asking (needed when standard input is no\n"
     "terminal), --dry-run prints the plan only. Writes taxes, PLU items (only\n"
     "those that differ), cashiers and advertising lines; a fiscal register\n"
     "keeps its fiscal name as line 0. Ctrl+C stops between two records and\n"
     "says what was written. Succeeds only when the register, read again,\n"
     "matches the backup.",
     kLine, true, RunRestore},
    {"send", "send [--fast | --changed [--dry-run]] IN",
     "Sends every row of the PLU list IN (a format of convert: .plu, .jsonl, '-'\n"
     "for JSON lines on stdin) to the register, as the program's \"Save all to\n"
     "ECR\" does: for each row the alte taxe id is looked up by name in the\n"
     "register's tax list, the row is checked (number 1..30000, price not\n"
     "below 0, group 1..30, department 1..10, VAT group 1..4; VAT group 1 is\n"
     "sent as 2) and written. An invalid row is named and skipped; a row the\n"
     "register does not take is tried once more, then skipped. A register that\n"
     "cannot be reached (a connection to it does not open: no answer, no port)\n"
     "ends the run there. Status 0 only when every row was written; otherwise 1,\n"
     "a summary line, and on stdout one JSON object a line for each row of IN:\n"
     "number, written, and reason (invalid, failed, not sent) when it was not\n"
     "written. --fast reads the tax list once, names the invalid rows first\n"
     "and writes every valid one in a single connection, several times quicker.\n"
     "--changed reads the register's PLU items first and sends only the rows\n"
     "that differ from them (as the register would hold them: VAT group 1 is\n"
     "equal to 2) or that it lacks, as --fast does, then reads each one back in\n"
     "the same connection and prints one JSON object a line: number, verified,\n"
     "and register (the record it holds) when it reads back otherwise. A\n"
     "summary goes to stderr; status 0 only when every row was verified.\n"
     "--dry-run prints the rows that would be sent, as JSON lines of the list,\n"
     "and sends nothing.",
     kPlain, true, RunSend},
    {"tax-write", "tax-write NUMBER NAME", "Writes one alte tax; an empty NAME removes it.", kLine, false,
     RunTaxWrite},
    {"taxes-read", "taxes-read", "Prints every alte tax, one JSON object a line: Number, Name.", kLine, false,
     RunTaxesRead},
};

// Builds the global help in one string and writes it with a single stream insertion: the fixed
// head, then each command of kCommands in table order, then the notes on several registers and the
// exit status.
void PrintUsage(std::ostream& out)
{
    std::string text =
        "Usage: ecrtool [--port N | --device PATH] [--trace FILE] COMMAND [ARG...]\n"
        "\n"
        "Talks to a cash register on a serial line at 115200 bit/s, or over the\n"
        "network: opens the line, unlocks the register, runs the command and closes\n"
        "the line again.\n"
        "\n"
        "Options:\n"
        "  --port N       the register is on COM port N (1..255, default 1): the link\n"
        "                 comN in the folder dosdevices/ beside the settings file\n"
        "                 when it exists, else /dev/ttyS<N-1> ('ecrtool ports' shows\n"
        "                 the folder and the devices)\n"
        "  --device PATH  open the serial device PATH as it is (e.g. /dev/ttyUSB0), or\n"
        "                 connect to the network address PATH: tcp://HOST:PORT (the\n"
        "                 line's bytes as they are: a register's own network port, a\n"
        "                 device server in raw mode) or rfc2217://HOST:PORT (Telnet\n"
        "                 with the COM-port option); 3 s to connect. Given more than\n"
        "                 once, send, backup and restore run on every register named\n"
        "                 at once (see 'Several registers' below)\n"
        "  --registers    the registers of the program's list (Settings), all at once\n"
        "  --trace FILE   write every exchange on the line to FILE as it happens: the\n"
        "                 bytes, the packets decoded and the link's error lines (what\n"
        "                 a service technician asks for when a register misbehaves)\n"
        "  -h, --help     show this text and exit\n"
        "Option values may also be given as --port=N, --device=PATH and --trace=FILE.\n"
        "A command other than exec followed by --help shows its own text.\n"
        "\n"
        "Commands:\n";
    // Each command gives its synopsis, indented two spaces, followed by its help, which is
    // indented six.
    for (const TToolCommand& command : kCommands) {
        text += "  " + std::string(command.Synopsis) + "\n";
        const std::string help = command.Help;
        // Splits the help at '\n' so every line gets the six-space indent; "A\nB" becomes "
        // A\n      B\n". A trailing newline adds no empty line, because start then equals
        // help.size() and the loop ends. An empty help adds nothing.
        for (std::size_t start = 0; start < help.size();) {
            std::size_t end = help.find('\n', start);
            if (end == std::string::npos)
                end = help.size();
            text += "      " + help.substr(start, end - start) + "\n";
            start = end + 1;
        }
    }
    text +=
        "\n"
        "Several registers: with --registers or more than one --device, send, backup\n"
        "and restore work on all of them at once, each register on a thread and a\n"
        "connection of its own; one that fails or stops answering fails alone. Each\n"
        "register's outcome is one JSON object a line on stdout, in the order the\n"
        "registers were given: register (1, 2, ...), name, place, ok, phase (done,\n"
        "failed, aborted), then what the command did. On a terminal, stderr shows a\n"
        "progress line for each register. Ctrl+C stops them all between two records.\n"
        "backup then takes a name PATTERN instead of FILE (default {serial}.json):\n"
        "{serial} is the register's serial number, {n} its place in the order given,\n"
        "{name} its name in the list. restore writes the one FILE to every register\n"
        "and needs --yes or --dry-run. --trace goes with one register only. Status 0\n"
        "only when every register succeeded.\n"
        "\n"
        "Exit status: 0 success; 1 the line or the register failed, or an input line\n"
        "was refused (the reason is on stderr); 2 the command line was wrong.\n";
    out << text;
}

// Only a lone "--help" or "-h" counts; "plu-write --help x" has two arguments and reaches the
// command unchanged.
bool AsksForHelp(const TToolArgs& args)
{
    return args.size() == 1 && (args[0] == "--help" || args[0] == "-h");
}

// The value of "--name VALUE" or "--name=VALUE" at args[i]; advances i.
bool OptionValue(const TToolArgs& args, std::size_t& i, const std::string& name, std::string& value)
{
    // Callers first check IsOption(args[i], name), so a is either exactly name or name followed by
    // '='.
    const std::string& a = args[i];
    if (a == name) {
        // In the separate form the value is the next argument. It is missing when the option comes
        // last, which the caller reports as a usage error.
        if (i + 1 >= args.size())
            return false;
        // Advancing i here makes the caller's loop skip the value, so a value such as "-" or
        // "plu-read" is never taken as an option or as the command.
        value = args[++i];
        return true;
    }
    // In the joined form the value follows the '='; "--port=3" with name "--port" (6 characters)
    // gives substr(7), that is "3". "--port=" yields an empty value and true, so each caller
    // checks for emptiness itself.
    value = a.substr(name.size() + 1);
    return true;
}

bool IsOption(const std::string& arg, const std::string& name)
{
    // A prefix match needs the '=', so "--portx" fails here and falls through to the
    // unknown-option branch.
    return arg == name || arg.rfind(name + "=", 0) == 0;
}

// The trace's first line: when, and what was asked.
std::string TraceHeading(const TToolArgs& args)
{
    // "YYYY-MM-DD HH:MM:SS" is 19 characters, well inside the 32-byte buffer. The time is local,
    // taken when the trace is opened.
    char when[32] = "";
    const std::time_t now = std::time(nullptr);
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", std::localtime(&now));
    // The heading repeats every argument, global options included, so the trace shows the whole
    // command line that produced it.
    std::string heading = std::string("ecrtool trace of ") + when + ":";
    for (const auto& a : args)
        heading += " " + a;
    return heading;
}

// The command itself, and the check that what it wrote arrived.
int RunCommand(TToolContext& context, const TToolCommand& command, const TToolArgs& args)
{
    // Set before the help check and the run, so everything below sees which command is running.
    context.Command = &command;
    // "ecrtool plu-write --help" is a question, not a file name.
    if (command.OwnHelp != TToolHelp::None && AsksForHelp(args)) {
        // The command's own usage line names the port and device options only for commands marked
        // kLine.
        const bool lineOptions = command.OwnHelp == TToolHelp::WithLineOptions;
        context.Out << "Usage: ecrtool " << (lineOptions ? "[--port N | --device PATH] " : "") << command.Synopsis
                    << "\n" << command.Help << "\n";
        // Flushed at once so the help text is complete on stdout even though no command runs.
        context.Out.flush();
        return kToolOk;
    }
    // Several registers (from --registers or more than one --device) are accepted only by commands
    // WorksOnRegisters admits; any other command is refused with the usage status.
    if (!context.Registers.empty() && !WorksOnRegisters(command))
        return context.Usage("works on one register at a time: give one --port or --device");
    const int status = command.Run(context, args);
    // Clears a progress line the command may have left on the terminal, whatever its status.
    context.Progress.End();
    // Records that never reach standard output (a full disk) are a failure, not a success.
    context.Out.flush();
    // The flush makes a failed write show in the stream state now, so a command that reported
    // success but whose output was lost still ends with the refusal status.
    if (status == kToolOk && !context.Out)
        return context.Refuse("cannot write to standard output");
    return status;
}

} // namespace

// Exposes the command table as a span in its declared order, without copying it.
std::span<const TToolCommand> ToolCommands() { return kCommands; }

int RunEcrTool(TToolContext& context, const TToolArgs& args)
{
    // Every call starts from the defaults: no command, port 1, no device, no trace and no register
    // list. Options given in an earlier call do not carry over.
    context.Command = nullptr;
    context.PortNumber = 1;
    context.DevicePath.clear();
    context.TraceFile.clear();
    context.Registers.clear();
    bool portGiven = false;
    bool listGiven = false;
    std::vector<std::string> devices;
    std::size_t i = 0;
    // Global options come before the command. The loop stops at the first argument not starting
    // with '-', and i then indexes the command name.
    for (; i < args.size(); ++i) {
        const std::string& a = args[i];
        // A --help among the global options prints the whole usage and ignores the rest of the
        // line. A --help after the command reaches RunCommand instead.
        if (a == "--help" || a == "-h") {
            PrintUsage(context.Out);
            context.Out.flush();
            return kToolOk;
        }
        if (IsOption(a, "--port")) {
            std::string value;
            if (!OptionValue(args, i, "--port", value))
                return context.Usage("--port needs a port number");
            char* end = nullptr;
            // The end check refuses trailing text, so "3x" is refused, and value.empty() refuses
            // "" (strtol would read it as 0 with end at '\0'). 0 and 256 fail the range check.
            const long n = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || n < 1 || n > 255)
                return context.Usage("--port takes a number from 1 to 255, not '" + value + "'");
            context.PortNumber = static_cast<int>(n);
            portGiven = true;
        } else if (IsOption(a, "--device")) {
            // DevicePath keeps the last --device, while devices collects every one, in order, for
            // the several-register case.
            if (!OptionValue(args, i, "--device", context.DevicePath) || context.DevicePath.empty())
                return context.Usage("--device needs a device path");
            // A mistyped address is the user's to correct, not a line that failed.
            std::string error;
            // A network address with bad syntax ends with the usage status here, before any
            // connection is tried. A device path is not checked.
            if (IsNetworkAddress(context.DevicePath) && !ParseNetworkAddress(context.DevicePath, &error))
                return context.Usage("--device: " + error);
            devices.push_back(context.DevicePath);
        } else if (a == "--registers") {
            listGiven = true;
        } else if (IsOption(a, "--trace")) {
            if (!OptionValue(args, i, "--trace", context.TraceFile) || context.TraceFile.empty())
                return context.Usage("--trace needs a file name");
        } else if (a.rfind("-", 0) == 0) {
            return context.Usage("unknown option '" + a + "'");
        } else {
            break;
        }
    }
    // --port with --device, and --port with --registers, are refused. --device together with
    // --registers is allowed: both end up in the register list below.
    if (portGiven && !context.DevicePath.empty())
        return context.Usage("give either --port or --device, not both");
    if (portGiven && listGiven)
        return context.Usage("give either --port or --registers, not both");
    if (i >= args.size())
        return context.Usage("no command given");
    // One --device stays in DevicePath for a single-register run. More than one device, or
    // --registers, switches to the register list.
    if (listGiven || devices.size() > 1) {
        // A trace file is refused here only in the several-register case; a single register keeps
        // it.
        if (!context.TraceFile.empty())
            return context.Usage("--trace goes with one register, not several");
        if (listGiven) {
            // The program's list comes first, then the --device places in command-line order. This
            // is the order of the per-register output lines.
            for (const TRegisterEntry& entry : ReadRegisterList()) {
                TToolContext::TRegister r;
                r.Name = entry.Name;
                r.PortNumber = entry.ComPort;
                r.DevicePath = entry.Address;
                context.Registers.push_back(r);
            }
            // An empty program list ends with the refusal status, not the usage status, because
            // the command line itself was right.
            if (context.Registers.empty())
                return context.Refuse("the program's list of registers is empty (section [" +
                                      std::string(kRegistersSection) + "] of " + SettingsFileName() + ")");
        }
        for (const std::string& device : devices) {
            TToolContext::TRegister r;
            r.DevicePath = device;
            context.Registers.push_back(r);
        }
        // Cleared so that the last --device is not also used as a single register beside the list.
        context.DevicePath.clear();
    }

    // The command name must match exactly; there are no abbreviations.
    for (const TToolCommand& command : kCommands) {
        if (command.Name != args[i])
            continue;
        // Declared for every command so that Close is called below whether or not a trace was
        // opened.
        TLinkTraceFile trace;
        if (!context.TraceFile.empty()) {
            if (!trace.Open(context.TraceFile, TraceHeading(args))) {
                // errno is saved straight after the failed Open, before building the message can
                // change it.
                const int error = errno;
                return context.Refuse("cannot write the trace to '" + context.TraceFile + "': " + std::strerror(error));
            }
            // Observer points at the local trace and is reset to null after the command, before
            // the trace goes out of scope.
            context.Observer = &trace;
            if (context.TraceOpened)
                context.TraceOpened(&trace);
        }
        // The command receives only the arguments after its name. The cast gives the iterator
        // offset a signed type.
        int status = RunCommand(context, command, TToolArgs(args.begin() + static_cast<long>(i) + 1, args.end()));
        context.Observer = nullptr;
        if (context.TraceOpened)
            context.TraceOpened(nullptr);
        // A trace the disk had no room for is a failure of its own, whatever
        // the command came to; the older trace file stays as it was.
        if (std::string error; !trace.Close(error)) {
            context.Say("cannot write the trace to '" + context.TraceFile + "': " + error);
            // A trace that could not be written turns success into failure, but an earlier
            // non-zero status from the command is kept.
            if (status == kToolOk)
                status = kToolFailed;
        }
        return status;
    }
    // Reached only when no entry of kCommands has this name.
    return context.Usage("unknown command '" + args[i] + "'");
}
