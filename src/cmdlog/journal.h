#pragma once
// The workstation's journal of commands and entries (journal_format.h), kept
// in a folder of its own choosing: the log root, beside the workstation's
// other records, or a folder of the user's own while the root is away.
//
// - Before the first byte of a command whose entry a log will hold leaves
//   for the pacemaker, the command is on it, written and flushed: the
//   pacemaker it was meant for (or none), the moment of its press and an id
//   of its own (beforeRequest). When it cannot be written, nothing of the
//   command leaves, and the clinician is told the real cause; urgent
//   programming alone goes on regardless.
// - What the stream shows is added as it comes (an urgent programming's
//   acceptance and what stood around it).
// - Every entry is on it, with the place its log holds it at, before it is
//   written into its log, and leaves it once the log holds it; the command
//   it tells of leaves with its first entry. An entry logged while no
//   pacemaker is in hand or named waits on it, unnamed, until an
//   identification names the pacemaker it belongs to.
// - A run that ends however it ends leaves on it what the next start
//   resolves: each entry written into its log unless the log holds it
//   already, each command by what the journal shows (journal_resolution.h).
#include <QString>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cmdlog/journal_format.h"
#include "link/request_catalogue.h"
#include "platform/workstation_records.h"

namespace journal {

// ---- Where it is kept

// The journal of this workstation in `folder` (the log root when none was
// chosen): what this run holds of it starts empty.
void keepIn(const std::filesystem::path& folder);
// Kept in the log root, and nothing held of it in this process: for a start
// on another log root.
void forget();
std::filesystem::path folder();
// Kept in a folder other than the log root (the user's own, while the run
// has no log root): no log can be written meanwhile, and an entry waits on
// it until a start with the log root takes it over.
bool keptAwayFromTheLogRoot();
// This workstation's journal file.
std::filesystem::path thisWorkstationsJournal();

// ---- The log root the run started with

// The run has its log root at `root`: known from now on by its identity (its
// device and inode), so that a folder which comes to stand at its name (the
// mount point of a share that is away, a folder made where the root was
// renamed away) is never taken for it.
void rootTaken(const std::filesystem::path& root);
// Whether the folder at the log root's name is the root the run started with
// (true when the run has not taken the root at that name).
bool rootThere();
// The root's journal could not be written (the root away, read-only, not this
// user's to write, full, its journal another user's): the run keeps it on
// this computer, in the folder of the user's own, naming the root, and its
// entries wait there until the root can take them again.
bool awayFromTheRoot();
// Back to the root, when it is there again and its journal can be written
// there: what this run holds is written there (in place of what the run left
// there before it went away) and the journal on this computer goes. True
// once back.
bool backToTheRoot();
// A command may go now: empty; otherwise the words of the box that says why
// not (the journal cannot be written in the log root, which is also said
// while the run keeps it on this computer; urgent programming goes all the
// same).
QString refusalOfCommandsNow();
// What this run holds of urgent programmings that no journal holds (neither
// the root's nor the one on this computer could be written): each "accepted
// at <moment>", or its entry's text and log; empty while each is on record.
std::vector<std::string> urgentOnNoRecord();

// What stands in the way of writing the journal in `folder`, as far as can be
// told without writing it (the folder missing, not writable by this user,
// its disk full): the words of the box that says nothing goes to a
// pacemaker because of it, and what to do; empty when nothing does.
QString refusalOfCommands(const std::filesystem::path& folder);
// The same, said once at start-up of a log root this user cannot write, or
// that cannot be written at all (a read-only disk).
QString startOnAnUnwritableFolder(const std::filesystem::path& folder);
// A write of the journal in `folder` failed (`reason`, the system's words):
// the box of a command that did not go because of it.
QString notWritableText(const std::filesystem::path& folder, const std::string& reason);

// ---- Commands, written ahead

// A request of `command` is about to leave for the pacemaker inside the
// running claim of the link: its command on the journal first, written and
// flushed (one per command of the claim, the first request's). `meant`: the
// pacemaker it is meant for, as its log is named. Empty when it may go;
// otherwise the words that say why it may not (the journal could not be
// written), for the box. Urgent programming's request goes whatever this says.
QString beforeRequest(telemetry::Command command, const std::optional<Pacemaker>& meant);
// The exchange of a request of `command` is over.
void requestAnswered(telemetry::Command command);
// The running claim let go of the link: its commands that have put no entry
// on the journal leave it, but an accepted urgent programming, which waits
// for the stream to tell whose log its entry goes into.
void claimOver();
// The command of the running claim the last request went for; 0: none.
std::uint64_t currentCommand();
// The running claim's command of `kind`; 0: none.
std::uint64_t commandOfClaim(CommandKind kind);

// While one stands, the requests that go are of command `kind`, whatever
// their frame (a threshold test's writes share the implant data's).
class RequestsOf {
public:
    explicit RequestsOf(CommandKind kind);
    ~RequestsOf();
    RequestsOf(const RequestsOf&) = delete;
    RequestsOf& operator=(const RequestsOf&) = delete;

private:
    std::optional<CommandKind> before_;
};

// While one stands, the entries logged tell of command `id` (an urgent
// programming placed after its claim let go): the first of them takes it
// off the journal.
class EntriesOf {
public:
    explicit EntriesOf(std::uint64_t id);
    ~EntriesOf();
    EntriesOf(const EntriesOf&) = delete;
    EntriesOf& operator=(const EntriesOf&) = delete;

private:
    std::optional<std::uint64_t> before_;
};

// An urgent programming was accepted: when, the pacemaker identified under
// the wand before its request, and whether another program's statuses came
// between. Flushed; false with `reason` when it could not be written (it is
// kept for this run all the same).
bool urgentAccepted(std::uint64_t id, const LogClock& at, const std::optional<Pacemaker>& namedBefore,
                    bool othersShown, std::string& reason);
// Another program's statuses came after it before any identification named
// who took it.
void urgentShownOthers(std::uint64_t id);
// The command is still on the journal (its entry not written yet).
bool onJournal(std::uint64_t id);
// The link was lost: no identification after it names the pacemaker that
// took an urgent programming accepted before it with none identified, nor
// the one an unnamed entry belongs to; they are told, never put in a log.
void linkLost();
// This run's urgent programmings accepted with no pacemaker identified
// before them that no identification has named one for yet (waiting or
// no longer nameable): the moments they were accepted.
std::vector<LogClock> unnamedUrgentAcceptances();

// ---- Entries

// An entry is about to be written into the log at `path`, which holds
// `after` entries now: on the journal first, flushed, with the command it
// tells of (currentCommand, or an EntriesOf), which leaves it. Its handle;
// 0 when it cannot be kept (a log outside the log root): it is written all
// the same. One the journal could not be written with stays on it for this
// run, and goes to disk with the journal's next write.
std::uint64_t entryAhead(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                         const std::optional<CmdLogHeader>& header, const CmdLogHeader& newFileHeader,
                         std::uint64_t after);
// Its log holds it: off the journal (flushed at the next turn of the event
// loop, or with the next write).
void entryWritten(std::uint64_t handle);
// While an earlier run's entries are taken up, a slice at a time, the
// entries written leave the journal on disk together once all were tried
// (one found in its log already is never written twice meanwhile): a
// journal of thousands is not written again after each slice.
void removalsWait(bool wait);
// Whether the journal keeps it on disk (for the next start) now.
bool entryKeptOnDisk(std::uint64_t handle);

// An entry logged with no pacemaker in hand or named: on the journal until
// an identification names the pacemaker it belongs to (`whenNamed` then
// writes it, with its moment), or the link's loss or the run's end leaves it
// to be told.
struct UnnamedToWrite {
    LogClock loggedAt;
    std::uint8_t recType = 0;
    bool keepHeader = true;
    QString text;
};
void keepUnnamed(const UnnamedToWrite& entry);
// The unnamed entries that wait, handed over to be written for the
// pacemaker an identification just named: each leaves the journal with
// its first entry (written under an EntriesOf of its id). Those the link's
// loss left to be told stay.
std::vector<std::pair<std::uint64_t, UnnamedToWrite>> takeUnnamedForNaming();

// The entries other workstations' journals in the log root keep for the log
// at `path` (written into it once their runs go on, or start again).
std::vector<std::vector<std::uint8_t>> entriesOtherWorkstationsKeep(const std::filesystem::path& path);

// ---- Written now

// The journal written now (what the deferred removals left out of date),
// as at the close; false with `reason` when it cannot be.
bool flush(std::string& reason);

// ---- What an earlier run left

struct LeftByAnEarlierRun {
    RecordStanding file = RecordStanding::None;
    std::string damage;
    std::string owner;
    // Damaged: set aside before anything of this run is written there.
    DamagedRecordAside aside;
    // Sound: what it holds, now this run's to resolve. Entries come with
    // the handles they are kept under.
    std::vector<Command> commands;
    std::vector<std::pair<std::uint64_t, Entry>> entries;
    std::vector<Unnamed> unnamed;
    // Commands of the journal it joined (the log root's, read by this start)
    // that the joined one shows answered: a run on that root kept its entry on
    // this computer once the root's journal could not be written. They leave
    // the journal, and are not resolved again.
    std::vector<std::uint64_t> answered;
};
// Reads this workstation's journal in the chosen folder a piece at a time
// (the window answers between pieces), checks it, and hands what it holds
// to `taken` (before this returns when it is short). A write of this run's
// own meanwhile waits for the reading to end.
void readWhatAnEarlierRunLeft(std::function<void(LeftByAnEarlierRun left)> taken);
// A command of an earlier run resolved (its entry on the journal, or told
// and seen, or nothing to do): it leaves the journal.
void resolved(std::uint64_t id);

// ---- Another folder's journal

// What the journal this workstation kept in `from` holds (a folder of the
// user's own, while the log root was away, at an earlier run) is moved onto
// this run's journal, each item under an id of it, written and flushed; then
// the file in `from` goes. What this journal holds already (a start stopped
// between that write and the removal) is there once. What was moved, to be
// resolved as what an earlier run left is; none, with `reason`, when either
// journal could not be read or written: nothing is moved then.
std::optional<LeftByAnEarlierRun> takeOver(const std::filesystem::path& from, std::string& reason);
// This run's journal goes to `folder` (the log root, back): what it holds is
// written there together with what an earlier run left there, and the file
// it stood in goes. What the earlier run left, to be resolved; none, with
// `reason`, when the journal in `folder` could not be read or written: it
// stays where it was then.
std::optional<LeftByAnEarlierRun> moveTo(const std::filesystem::path& folder, std::string& reason);

}  // namespace journal
