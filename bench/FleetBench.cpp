// Several registers at once against one: the same list of P PLU items (1 000
// unless told) goes as "Send changes" to one simulator, then to R simulators
// at once (4 unless told), every simulator pacing its line at 115 200 bit/s
// and starting empty, so every item is new to it and is written and read
// back. Each register has its own line, so R registers should take about
// the time of one; the ratio of the two times is printed (target <= 1.15).
// Usage: fleet_bench [P [R]]

#include "core/plu/RegisterFleet.h"
#include "ecrsim/EcrSim.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kBaud = 115200;

TPluRow Row(int numb)
{
    TPluRow r;
    r.SetInt(TPluField::NUMB, numb);
    r.SetText(TPluField::NAME, "Article " + std::to_string(numb));
    r.SetText(TPluField::UNIT, "BUC");
    r.SetInt(TPluField::TAX_GROUP, 2);
    r.SetInt(TPluField::PAY_TYPE, 1);
    r.SetInt(TPluField::PLU_GROUP, 1);
    r.SetInt(TPluField::PLU_SUBGROUP, 1);
    r.SetText(TPluField::BARCODE, std::to_string(3800000000000LL + numb));
    r.SetText(TPluField::FLAGS, "000000000");
    r.SetFloat(TPluField::PRICE_SELL, 1 + numb % 97 / 4.0);
    return r;
}

// Sends the table's changes to the first count simulators, which start
// empty; the seconds it took, or a negative number when a register failed.
double Send(const PluTable& table, std::vector<std::unique_ptr<ecrsim::TEcrSim>>& sims, std::size_t count)
{
    std::vector<TEcrTarget> targets;
    for (std::size_t i = 0; i < count; ++i) {
        sims[i]->ClearFiles();
        targets.push_back({0, sims[i]->DevicePath(), nullptr});
    }
    const std::atomic<bool> abort{false};
    const auto start = std::chrono::steady_clock::now();
    const auto outcomes = SendChangesToRegisters(table, targets, kRegisterPluLimits, nullptr, abort);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    for (std::size_t i = 0; i < outcomes.size(); ++i)
        if (!outcomes[i].Ok()) {
            std::fprintf(stderr, "register %zu failed: %s\n", i + 1, outcomes[i].Error.c_str());
            return -1;
        }
    return took.count();
}

} // namespace

int main(int argc, char** argv)
{
    const int plus = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int registers = argc > 2 ? std::atoi(argv[2]) : 4;
    if (plus < 1 || plus > 29999 || registers < 2) {
        std::fprintf(stderr, "Usage: fleet_bench [PLUS (1..29999) [REGISTERS (2 or more)]]\n");
        return 2;
    }

    std::vector<std::unique_ptr<ecrsim::TEcrSim>> sims;
    for (int i = 0; i < registers; ++i) {
        sims.push_back(std::make_unique<ecrsim::TEcrSim>());
        sims.back()->SetBaudRate(kBaud);
        sims.back()->SetLogging(false);
        if (!sims.back()->Start()) {
            std::fprintf(stderr, "cannot start a simulator: %s\n", sims.back()->Error().c_str());
            return 1;
        }
    }
    PluTable table;
    for (int n = 1; n <= plus; ++n)
        table.AppendRow(Row(n));

    std::printf("%d PLU items, each written and read back, %d bit/s lines\n", plus, kBaud);
    const double one = Send(table, sims, 1);
    if (one < 0)
        return 1;
    std::printf("%-34s %8.3f s\n", "one register", one);
    const double all = Send(table, sims, sims.size());
    if (all < 0)
        return 1;
    std::printf("%-34s %8.3f s\n", (std::to_string(registers) + " registers at once").c_str(), all);
    std::printf("ratio %.3f (target <= 1.15)\n", all / one);
    return 0;
}
