// Several registers at once. Each worker owns everything it talks through
// (façade, link, port) and only reads the table, so the workers share no
// state but the caller's progress callback, which they take one at a time.

#include "core/plu/RegisterFleet.h"

#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>

namespace {

// The rows the check refuses are skipped and named; a row the register does
// not take is tried once more, then skipped, as ecrtool's send does; a
// register that cannot be reached ends its run (another connection would
// only wait out the same time-outs).
class TFleetDecisions : public TPluSaveDecisions {
public:
    TFleetDecisions(const PluTable& table, const std::vector<TPluRowId>& rows, TFleetOutcome& outcome,
                    const std::atomic<bool>& abort, const std::function<void(TFleetPhase, int, int)>& report)
        : outcome_(outcome), abort_(abort), report_(report), total_(static_cast<int>(rows.size()))
    {
        for (std::size_t i = 0; i < rows.size(); ++i)
            ordinals_.emplace(table.Position(rows[i]), static_cast<int>(i));
    }

    bool CancelRequested() override { return abort_.load(); }
    void Sending(int position) override
    {
        const auto it = ordinals_.find(position);
        if (it != ordinals_.end())
            report_(TFleetPhase::Sending, it->second, total_);
    }
    TPluInvalidChoice Invalid(const TPluSendOutcome& outcome) override
    {
        outcome_.Invalid.push_back(outcome.Record);
        return TPluInvalidChoice::Ignore;
    }
    TPluFailureChoice Failed(const TPluSendOutcome& outcome) override
    {
        if (outcome.Gone)
            return TPluFailureChoice::Abort;
        const bool again = !retried_;
        retried_ = again;
        return again ? TPluFailureChoice::Retry : TPluFailureChoice::Skip;
    }
    void Sent(const TPluSendOutcome&) override
    {
        retried_ = false;
        ++sent_;
    }

private:
    TFleetOutcome& outcome_;
    const std::atomic<bool>& abort_;
    const std::function<void(TFleetPhase, int, int)>& report_;
    std::unordered_map<int, int> ordinals_;
    int total_;
    int sent_ = 0;
    bool retried_ = false;
};

// One register's whole run, on its worker thread.
void SendChangesToOne(const PluTable& table, const TEcrTarget& target, const TPluSendLimits& limits,
                      const std::function<void(TFleetPhase, int, int)>& report, const std::atomic<bool>& abort,
                      TFleetOutcome& outcome)
{
    TEcrDevice ecr;
    ecr.SetTarget(target);

    outcome.Phase = TFleetPhase::Reading;
    report(TFleetPhase::Reading, 0, 0);
    TECR_PLU_List records;
    const bool read = ecr.ReadAllPlues(records, [&](int position, int total, bool& stop) {
        if (abort.load())
            stop = true;
        report(TFleetPhase::Reading, position, total);
    });
    if (!read) {
        outcome.Phase = abort.load() ? TFleetPhase::Aborted : TFleetPhase::Failed;
        outcome.Error = ecr.LastError;
        return;
    }
    if (abort.load()) {
        outcome.Phase = TFleetPhase::Aborted;
        return;
    }

    TPluRegisterState state;
    state.Assign(records);
    const std::vector<TPluRowId> rows = ChangedPluRows(table, state, &outcome.Count);

    outcome.Phase = TFleetPhase::Sending;
    report(TFleetPhase::Sending, 0, static_cast<int>(rows.size()));
    TFleetDecisions decisions(table, rows, outcome, abort, report);
    if (!SendPluChanges(table, rows, ecr, limits, decisions, outcome.Report)) {
        outcome.Phase = outcome.Report.Save.Cancelled ? TFleetPhase::Aborted : TFleetPhase::Failed;
        outcome.Error = ecr.LastError;
        return;
    }
    const TPluSaveSummary& save = outcome.Report.Save;
    if (save.Cancelled) {
        outcome.Phase = TFleetPhase::Aborted;
        return;
    }
    // The read-back happens inside the connection that wrote; its end is
    // the end of the verifying.
    const int verified = outcome.Report.Count(TPluChangeResult::Verified);
    report(TFleetPhase::Verifying, verified, save.Written);
    if (save.Gone) {
        outcome.Phase = TFleetPhase::Failed;
        outcome.Error = ecr.LastError;
        return;
    }
    outcome.Phase = TFleetPhase::Done;
}

} // namespace

const char* FleetPhaseName(TFleetPhase phase)
{
    switch (phase) {
    case TFleetPhase::Waiting: return "waiting";
    case TFleetPhase::Reading: return "reading";
    case TFleetPhase::Sending: return "sending";
    case TFleetPhase::Verifying: return "verifying";
    case TFleetPhase::Done: return "done";
    case TFleetPhase::Failed: return "failed";
    case TFleetPhase::Aborted: return "aborted";
    }
    return "";
}

bool TFleetOutcome::Ok() const { return Phase == TFleetPhase::Done && Report.AllVerified(); }

void RunOnEveryRegister(int count, const std::function<void(int index)>& work)
{
    std::vector<std::thread> threads;
    threads.reserve(static_cast<std::size_t>(count > 0 ? count : 0));
    std::vector<int> waiting;
    for (int i = 0; i < count; ++i) {
        try {
            threads.emplace_back(work, i);
        } catch (const std::system_error&) {
            // Out of threads: this one waits for its turn on the caller's.
            waiting.push_back(i);
        }
    }
    for (const int i : waiting)
        work(i);
    for (std::thread& t : threads)
        t.join();
}

std::vector<TFleetOutcome> SendChangesToRegisters(const PluTable& table, const std::vector<TEcrTarget>& registers,
                                                  const TPluSendLimits& limits,
                                                  const std::function<void(const TFleetProgress&)>& progress,
                                                  const std::atomic<bool>& abort)
{
    std::vector<TFleetOutcome> outcomes(registers.size());
    std::mutex mutex;
    const auto tell = [&](const TFleetProgress& step) {
        if (!progress)
            return;
        const std::lock_guard<std::mutex> lock(mutex);
        try {
            progress(step);
        } catch (...) {
            // A watcher's failure must not take a register's run down.
        }
    };
    RunOnEveryRegister(static_cast<int>(registers.size()), [&](int index) {
        const auto i = static_cast<std::size_t>(index);
        const std::function<void(TFleetPhase, int, int)> report = [&, index](TFleetPhase phase, int done, int total) {
            tell({index, phase, done, total});
        };
        try {
            SendChangesToOne(table, registers[i], limits, report, abort, outcomes[i]);
        } catch (const std::exception& e) {
            outcomes[i].Phase = TFleetPhase::Failed;
            outcomes[i].Error = e.what();
        } catch (...) {
            outcomes[i].Phase = TFleetPhase::Failed;
            outcomes[i].Error = "unknown failure";
        }
        tell({index, outcomes[i].Phase, outcomes[i].Report.Count(TPluChangeResult::Verified),
              static_cast<int>(outcomes[i].Report.Rows.size())});
    });
    return outcomes;
}
