// "Send changes" soaked: a list of N PLU items (10 000 unless told), every
// one of them changed against what the register holds, goes through the core
// function of "Send changes to ECR" (the tax list once, all rows in one
// connection, each read back and checked) and comes back through "Compare
// with ECR" (the register's items read again and set against the list). Run
// side by side on a clean line and on one where a share of the register's
// replies (5 % unless told) is damaged by the faults the link recovers from:
// retry and busy replies, wrong frames, bad and lower-case checksums, noise,
// extra ESC, control bytes, truncated and cut packets.
//
// What the register really holds is taken from the simulator's store, not
// from the line, and set against what each run claims:
//   rows wrong         rows the register holds otherwise than the list after
//                      the send (must be 0);
//   sent, not held     rows the send reported written that the register does
//                      not hold as sent (must be 0);
//   compare wrong      rows the Compare marks otherwise than the store says.
// The exit status is 0 only when all three are 0 in both runs and every row
// was written.
//
// Usage: plu_changes_soak [N = 10000] [fault rate = 0.05] [seed = 1] [bit/s = 0, unpaced]

#include "core/link/MyCPort.h"
#include "core/plu/PluChanges.h"
#include "core/plu/PluTransfer.h"
#include "ecrsim/EcrSim.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPort = 9;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// ecrtool's rule: a failed record is tried once more, then skipped.
class TRetryOnce : public TPluSaveDecisions {
public:
    bool CancelRequested() override { return false; }
    TPluInvalidChoice Invalid(const TPluSendOutcome&) override { return TPluInvalidChoice::Ignore; }
    TPluFailureChoice Failed(const TPluSendOutcome& outcome) override
    {
        if (FirstError.empty())
            FirstError = outcome.Error;
        const bool again = !retried_;
        retried_ = again;
        return again ? TPluFailureChoice::Retry : TPluFailureChoice::Skip;
    }
    void Sent(const TPluSendOutcome&) override { retried_ = false; }

    std::string FirstError;

private:
    bool retried_ = false;
};

// The register's PLU items as its store holds them, without the line.
TECR_PLU_List StoredPlues(const ecrsim::TEcrSim& sim)
{
    TECR_PLU_List records;
    for (const auto& [path, content] : sim.AllFiles()) {
        if (path.rfind(kPluDir, 0) != 0)
            continue;
        TLineList lines;
        for (std::size_t start = 0; start < content.size();) {
            std::size_t end = content.find("\r\n", start);
            if (end == std::string::npos)
                end = content.size();
            lines.push_back(content.substr(start, end - start));
            start = end + 2;
        }
        TECR_PLU plu;
        try {
            ParsePluLines(lines, plu);
            records.push_back(plu);
        } catch (const ERecordFormat&) {
            // An unreadable file holds no row as sent: the checks below count it.
        }
    }
    return records;
}

// Every row changed in a field of its own kind, so that a write that did not
// happen, or happened to another record, shows.
void ChangeEveryRow(PluTable& table)
{
    static const char* const kTaxes[] = {"", "Eco tax", "Bottle deposit", "Tourist tax"};
    for (int position = 0; position < table.Count(); ++position) {
        TPluRow row = table.Row(position);
        const int n = static_cast<int>(row.NUMB);
        row.SetFloat(TPluField::PRICE_SELL, row.PRICE_SELL + 0.01 * (n % 97 + 1));
        row.SetText(TPluField::NAME, "Soaked " + std::to_string(n));
        row.SetInt(TPluField::TAX_GROUP, row.TAX_GROUP % 4 + 1);
        row.SetText(TPluField::ALTE_TAXE, kTaxes[n % 4]);
        row.SetText(TPluField::TAX_VALUE, n % 4 ? "0." + std::to_string(n % 9) : "");
        row.SetText(TPluField::BARCODE, std::to_string(2000000000000LL + n));
        table.SetRow(position, row);
    }
}

struct TRun {
    int sent = 0;            // rows asked for
    int written = 0;
    int verified = 0;
    int failed = 0;
    int rowsWrong = 0;
    int sentNotHeld = 0;
    int compareWrong = 0;
    int faults = 0;          // replies the simulator damaged or replaced
    double sendSeconds = 0;
    double compareSeconds = 0;
    std::string firstError;

    bool Perfect() const { return rowsWrong == 0 && sentNotHeld == 0 && compareWrong == 0 && written == sent; }
};

int Faults(const ecrsim::TEcrSim& sim)
{
    int n = 0;
    for (const auto& reply : sim.SentPackets())
        n += !reply.Fault.empty();
    return n;
}

TRun Soak(ecrsim::TEcrSim& sim, int count, double rate, uint32_t seed)
{
    TRun run;
    sim.ClearFaults();
    sim.ClearFiles();
    sim.FillSample(count);
    sim.ClearLogs();

    // The view after a "Load from ECR": the list and what the register is
    // known to hold (taken from the store: the load is not what is soaked).
    const TECR_PLU_List before = StoredPlues(sim);
    PluTable table;
    TUsedBarcodes barcodes;
    AppendPluRecords(before, table, barcodes);
    TPluRegisterState known;
    known.Assign(before);
    ChangeEveryRow(table);
    const std::vector<TPluRowId> rows = ChangedPluRows(table, known);
    run.sent = static_cast<int>(rows.size());

    sim.SetRandomFaults(rate, seed);
    TEcrDevice ecr(kPort);
    TRetryOnce decisions;
    TPluChangesReport report;
    Clock::time_point start = Clock::now();
    if (!SendPluChanges(table, rows, ecr, kRegisterPluLimits, decisions, report))
        run.firstError = ecr.LastError;
    run.sendSeconds = SecondsSince(start);
    run.written = report.Save.Written;
    run.verified = report.Count(TPluChangeResult::Verified);
    run.failed = report.Count(TPluChangeResult::Failed);
    if (run.firstError.empty())
        run.firstError = decisions.FirstError;

    // "Compare with ECR" on the same line.
    TECR_PLU_List read;
    start = Clock::now();
    const bool compared = ecr.ReadAllPlues(read);
    run.compareSeconds = SecondsSince(start);
    if (!compared && run.firstError.empty())
        run.firstError = ecr.LastError;
    run.faults = Faults(sim);
    sim.ClearFaults();

    // The truth: the store.
    const TECR_PLU_List held = StoredPlues(sim);
    TPluRegisterState truth;
    truth.Assign(held);
    const std::vector<TPluRowId> differ = ChangedPluRows(table, truth);
    run.rowsWrong = static_cast<int>(differ.size());

    std::map<uint32_t, const TECR_PLU*> byNumber;
    for (const TECR_PLU& plu : held)
        byNumber[plu.Number] = &plu;
    for (const TPluChangeOutcome& row : report.Rows) {
        const bool claimed = row.Result == TPluChangeResult::Verified || row.Result == TPluChangeResult::Unverified;
        const auto it = byNumber.find(row.Sent.Number);
        if (claimed && (it == byNumber.end() || !PluRecordsStoredEqual(row.Sent, *it->second)))
            ++run.sentNotHeld;
    }

    TPluRegisterState seen;
    if (compared)
        seen.Assign(read);
    const std::vector<TPluRowId> marked = ChangedPluRows(table, seen);
    const std::set<TPluRowId> marks(marked.begin(), marked.end());
    const std::set<TPluRowId> truly(differ.begin(), differ.end());
    for (int position = 0; position < table.Count(); ++position) {
        const TPluRowId id = table.Id(position);
        run.compareWrong += marks.count(id) != truly.count(id);
    }
    return run;
}

} // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    const double rate = argc > 2 ? std::atof(argv[2]) : 0.05;
    const uint32_t seed = argc > 3 ? static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10)) : 1;
    const int baud = argc > 4 ? std::atoi(argv[4]) : 0;
    if (count < 1 || count > 29999 || rate < 0 || rate > 1 || baud < 0)
        return 2;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("plu_changes_soak." + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "dosdevices");
    SetComPortFolder(folder.string() + "/dosdevices/");

    ecrsim::TEcrSim sim;
    sim.SetBaudRate(baud);
    // The log of replies tells how many faults were worked in.
    sim.SetLogging(true);
    if (!sim.Start() || !sim.LinkAs(folder.string() + "/dosdevices/com" + std::to_string(kPort))) {
        std::fprintf(stderr, "simulator: %s\n", sim.Error().c_str());
        return 1;
    }

    std::fprintf(stderr, "clean run...\n");
    const TRun clean = Soak(sim, count, 0, seed);
    std::fprintf(stderr, "faulty run...\n");
    const TRun faulty = Soak(sim, count, rate, seed);
    sim.Stop();
    std::error_code removeError;
    std::filesystem::remove_all(folder, removeError);

    std::printf("Send changes and Compare, %d PLU items all changed, %s, random faults seed %u\n", count,
                baud > 0 ? (std::to_string(baud) + " bit/s").c_str() : "unpaced line", seed);
    std::printf("%-14s %8s %8s %8s %8s %8s %11s %15s %14s %10s %11s\n", "run", "faults", "sent", "written", "verified",
                "failed", "rows wrong", "sent, not held", "compare wrong", "send s", "compare s");
    char label[32];
    std::snprintf(label, sizeof label, "%.1f %% faults", rate * 100);
    for (const auto& [name, r] : {std::pair<const char*, const TRun&>("clean", clean), {label, faulty}})
        std::printf("%-14s %8d %8d %8d %8d %8d %11d %15d %14d %10.2f %11.2f\n", name, r.faults, r.sent, r.written,
                    r.verified, r.failed, r.rowsWrong, r.sentNotHeld, r.compareWrong, r.sendSeconds,
                    r.compareSeconds);
    std::printf("faulty / clean time: send %.2f, compare %.2f\n", faulty.sendSeconds / clean.sendSeconds,
                faulty.compareSeconds / clean.compareSeconds);
    for (const TRun* r : {&clean, &faulty})
        if (!r->firstError.empty())
            std::printf("first failure (%s run):\n%s\n", r == &clean ? "clean" : "faulty", r->firstError.c_str());
    return clean.Perfect() && faulty.Perfect() ? 0 : 1;
}
