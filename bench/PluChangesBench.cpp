// "Send changes" against the simulator pacing the line at 115200 bit/s: the
// register holds N PLU items (29 999 unless told), the list is those items
// with C of them changed (100 unless told), and the core function sends the
// changed rows, reads them back and checks them. Its time is divided by the
// time the bytes it exchanged need on the wire (every byte both ways, 10
// bits a byte), and set against the old way of putting a list on the
// register, "Save all" (per row a tax list read and a write, one connection
// each), measured on S rows (1 000 unless told) and scaled linearly to the
// N rows of the list. The register's items become the list without the
// wire (the view would hold them from a "Load from ECR" made earlier).
// Usage: plu_changes_bench [N [C [S]]]

#include "core/link/MyCPort.h"
#include "core/plu/PluChanges.h"
#include "core/plu/PluTransfer.h"
#include "ecrsim/EcrSim.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr int kBaud = 115200;
constexpr int kPort = 9;

// A run: how long it took, and the bytes that crossed the line both ways.
struct TExchange {
    double seconds = 0;
    double bytes = 0;
    // 10 bits a byte: start, eight data bits, stop.
    double WireSeconds() const { return bytes * 10 / kBaud; }
};

void Print(const std::string& label, const TExchange& run)
{
    std::printf("%-42s %9.3f s measured %9.3f s on the wire (%.0f bytes)  ratio %.3f\n", label.c_str(), run.seconds,
                run.WireSeconds(), run.bytes, run.seconds / run.WireSeconds());
}

// What the register's file holds, as the façade would read it.
bool RecordOf(const std::string& content, TECR_PLU& plu)
{
    TLineList lines;
    for (std::size_t start = 0; start < content.size();) {
        std::size_t end = content.find("\r\n", start);
        if (end == std::string::npos)
            end = content.size();
        lines.push_back(content.substr(start, end - start));
        start = end + 2;
    }
    try {
        ParsePluLines(lines, plu);
        return true;
    } catch (const ERecordFormat&) {
        return false;
    }
}

struct TQuietDecisions : TPluSaveDecisions {
    bool CancelRequested() override { return false; }
    TPluInvalidChoice Invalid(const TPluSendOutcome&) override { return TPluInvalidChoice::Ignore; }
    TPluFailureChoice Failed(const TPluSendOutcome&) override { return TPluFailureChoice::Skip; }
    void Sent(const TPluSendOutcome&) override {}
};

template <class F> TExchange Measure(ecrsim::TEcrSim& sim, F run)
{
    sim.ClearLogs();
    const auto start = std::chrono::steady_clock::now();
    run();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return {took.count(), static_cast<double>(sim.RawReceived().size() + sim.RawSent().size())};
}

} // namespace

int main(int argc, char** argv)
{
    const int itemCount = argc > 1 ? std::atoi(argv[1]) : 29999;
    const int changeCount = argc > 2 ? std::atoi(argv[2]) : 100;
    const int saveCount = argc > 3 ? std::atoi(argv[3]) : 1000;
    if (itemCount < 1 || changeCount < 1 || changeCount > itemCount || saveCount < 1)
        return 2;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("plu_changes_bench." + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "dosdevices");
    SetComPortFolder(folder.string() + "/dosdevices/");

    ecrsim::TEcrSim sim;
    sim.SetBaudRate(kBaud);
    sim.SetPacing(ecrsim::TPacing::Slices);
    sim.SetLogging(true);
    if (!sim.Start() || !sim.LinkAs(folder.string() + "/dosdevices/com" + std::to_string(kPort))) {
        std::fprintf(stderr, "simulator: %s\n", sim.Error().c_str());
        return 1;
    }
    sim.FillSample(itemCount);
    sim.PutFile("/fd0/4/alte/1", "alte,1,Eco tax\r\n");
    sim.PutFile("/fd0/4/alte/2", "alte,2,Bottle deposit\r\n");
    sim.PutFile("/fd0/4/alte/3", "alte,3,Tourist tax\r\n");

    // The list and what the register is known to hold.
    TECR_PLU_List held;
    for (const auto& [path, content] : sim.AllFiles()) {
        TECR_PLU plu;
        if (path.rfind(kPluDir, 0) == 0 && RecordOf(content, plu))
            held.push_back(plu);
    }
    PluTable table;
    TUsedBarcodes barcodes;
    AppendPluRecords(held, table, barcodes);
    TPluRegisterState state;
    state.Assign(held);
    // Changes spread over the list: new prices.
    const int step = table.Count() / changeCount;
    for (int i = 0; i < changeCount; ++i) {
        TPluRow row = table.Row(i * step);
        row.SetFloat(TPluField::PRICE_SELL, row.PRICE_SELL + 1);
        table.SetRow(i * step, row);
    }
    const std::vector<TPluRowId> changed = ChangedPluRows(table, state);

    TEcrDevice ecr(kPort);
    TQuietDecisions quiet;
    TPluChangesReport report;
    bool sent = false;
    const TExchange send = Measure(sim, [&] {
        sent = SendPluChanges(table, changed, ecr, kRegisterPluLimits, quiet, report) && report.AllVerified();
    });

    // Save all, the old way, on the first S rows of the same list.
    std::vector<TPluRowId> first = AllPluRows(table);
    first.resize(std::min<std::size_t>(first.size(), static_cast<std::size_t>(saveCount)));
    bool saved = false;
    const TExchange save = Measure(sim, [&] {
        saved = SavePluRows(table, first, ecr, kRegisterPluLimits, nullptr, quiet).AllWritten();
    });
    const double scale = static_cast<double>(table.Count()) / static_cast<double>(first.size());
    const TExchange saveAll{save.seconds * scale, save.bytes * scale};

    std::printf("Send changes at %d bit/s (slice pacing): %d PLU items on the register, %zu rows changed\n", kBaud,
                table.Count(), changed.size());
    Print("Send changes, " + std::to_string(changed.size()) + " rows, written and read back", send);
    Print("Save all, " + std::to_string(first.size()) + " rows (measured)", save);
    Print("Save all, " + std::to_string(table.Count()) + " rows (scaled linearly)", saveAll);
    std::printf("Send changes against its wire time: %.3f\n", send.seconds / send.WireSeconds());
    std::printf("Save all of the list against Send changes: %.1f times the time (Save all scaled linearly from "
                "%zu rows)\n",
                saveAll.seconds / send.seconds, first.size());
    sim.Stop();
    std::filesystem::remove_all(folder);
    const bool ok = sent && saved && static_cast<int>(changed.size()) == changeCount;
    if (!ok)
        std::fprintf(stderr, "FAILED: changed %zu, sent and verified %d (%s), saved %d\n", changed.size(), sent,
                     ecr.LastError.c_str(), saved);
    return ok ? 0 : 1;
}
