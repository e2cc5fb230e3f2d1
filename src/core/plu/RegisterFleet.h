#pragma once
// Work on several registers at once: one thread and one TEcrDevice (its own
// connection, its own line) per register. A register that stops answering,
// or refuses a row, fails or reports alone; the others go on.
//
// Thread safety: each worker owns its façade, link and port; the PLU table
// is only read. The only process state the workers read is the port folder
// (ComPortFolder, set at start); they touch no settings, no catalogue text
// and none of the globals of the register's identity or limits. An observer
// in a target is called on that register's thread: give each target its own,
// or none.

#include "core/device/EcrDeviceUnit.h"
#include "core/device/EcrTarget.h"
#include "core/plu/PluChanges.h"
#include "core/plu/PluTable.h"
#include "core/plu/PluTransfer.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

enum class TFleetPhase { Waiting, Reading, Sending, Verifying, Done, Failed, Aborted };

// "waiting", "reading", "sending", "verifying", "done", "failed", "aborted":
// the phase's name in machine-readable output.
const char* FleetPhaseName(TFleetPhase phase);

struct TFleetProgress {
    int Register;        // index into the registers given
    TFleetPhase Phase;
    int Done = 0;        // items done in this phase
    int Total = 0;
};

// How a register's run ended: Done when it went through to the end (rows
// may still have been refused or read back otherwise: Ok() tells whether
// every one verified); Failed when the register could not be read, its tax
// list could not be read, or it stopped answering (Report.Save.Gone), with
// Error; Aborted when abort stopped it.
struct TFleetOutcome {
    TFleetPhase Phase = TFleetPhase::Waiting; // Done, Failed or Aborted at the end
    TPluChangeCount Count;                    // changed/new rows found on this register
    TPluChangesReport Report;                 // as SendPluChanges fills it
    std::vector<TECR_PLU> Invalid;            // rows the send check refused (skipped, named)
    std::string Error;                        // the failure chain when Failed
    bool Ok() const;                          // Done and Report.AllVerified()
};

// For every register at once: read its PLU items, compare with table
// (TPluRegisterState + ChangedPluRows), send the differing rows and read
// them back (SendPluChanges: the same core function as `ecrtool send
// --changed`). Invalid rows are skipped and named; a register that fails or
// goes away fails alone; abort (set from any thread) stops all between
// records. progress is called on the worker threads, one call at a time
// (the caller marshals it): Reading with the items read so far, Sending
// with the rows sent of those to send, Verifying once the written rows were
// read back, and last the end phase with the rows verified of the rows to
// send. table must not change while this runs. Returns
// when every register has ended, outcomes in the registers' order.
std::vector<TFleetOutcome> SendChangesToRegisters(const PluTable& table,
        const std::vector<TEcrTarget>& registers, const TPluSendLimits& limits,
        const std::function<void(const TFleetProgress&)>& progress, const std::atomic<bool>& abort);

// Runs work(i) for every index 0..count-1, each on a thread of its own, and
// returns when all have ended (a work that cannot get a thread runs on the
// caller's thread once the others were started). work must not throw.
void RunOnEveryRegister(int count, const std::function<void(int index)>& work);
