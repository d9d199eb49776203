#include "cmdlog/journal.h"

#include <QTimer>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <chrono>
#include <fstream>
#include <memory>
#include <utility>

#include "cmdlog/cmdlog_listing.h"
#include "cmdlog/cmdlog_record.h"
#include "cmdlog/journal_testing.h"
#include "platform/bounded_wait.h"
#include "platform/file_owner.h"
#include "platform/log_root.h"
#include "platform/record_place.h"
#include "platform/workstation.h"
#include "platform/workstation_records.h"

namespace journal {

namespace {

// The longest the earlier run's journal is read without a turn of the event
// loop between: the window answers meanwhile.
constexpr auto kReadSlice = std::chrono::milliseconds(20);
constexpr std::size_t kReadPiece = 16 * 1024;

struct KeptEntry {
    std::uint64_t handle = 0;
    Entry entry;
};

// An earlier run's journal being read a piece at a time.
struct Reading {
    std::ifstream in;
    JournalReader reader;
    std::string owner;  // another user's file, read where the group may
    std::function<void(LeftByAnEarlierRun)> taken;
    QTimer* next = nullptr;
};

struct State {
    std::filesystem::path folder;
    bool folderChosen = false;
    std::vector<Command> commands;
    std::vector<KeptEntry> entries;
    std::vector<Unnamed> unnamed;
    std::uint64_t lastId = 0;
    std::uint64_t lastHandle = 0;
    // The commands of the running claim, oldest first; the one the last
    // request went for.
    std::vector<std::uint64_t> claimCommands;
    std::uint64_t current = 0;
    std::optional<std::uint64_t> entriesOf;
    std::optional<CommandKind> requestsOf;
    bool fileStands = false;
    // What is on disk is behind what this run holds (a removal not written
    // yet, or a write that failed).
    bool outOfDate = false;
    bool removalsWait = false;
    // The file on disk is another user's that this one may not take: it is
    // never written over.
    std::string heldBy;
    // Kept on this computer because the root's journal could not be written;
    // whose the root's file was then (another user's file stays theirs).
    bool awayFromRoot = false;
    std::string rootHeldBy;
    // The last write failed here and on this computer: what the run holds is
    // on no record.
    bool onNoRecord = false;
    std::unique_ptr<Reading> reading;
    QTimer* soon = nullptr;
};

// The log root the run started with, known by its identity.
struct RootIdentity {
    std::filesystem::path path;
    dev_t device = 0;
    ino_t inode = 0;
};
std::optional<RootIdentity>& rootIdentity() {
    static std::optional<RootIdentity> identity;
    return identity;
}

State& state() {
    static State s;
    return s;
}

// What the journal holds, kept aside while another journal joins it: put
// back as it was when the joined journal cannot be written.
struct Held {
    std::vector<Command> commands;
    std::vector<KeptEntry> entries;
    std::vector<Unnamed> unnamed;
};
Held heldNow(const State& s) { return {s.commands, s.entries, s.unnamed}; }
void putBack(State& s, Held held) {
    s.commands = std::move(held.commands);
    s.entries = std::move(held.entries);
    s.unnamed = std::move(held.unnamed);
}

void finishReadingNow();

bool keptAway(const State& s) { return s.folderChosen && s.folder != logRoot(); }

// The file in line with what this run holds, where it is kept now: written
// whole and flushed, or removed once nothing is left.
bool writeWhereKept(std::string& reason) {
    State& s = state();
    if (!s.heldBy.empty()) {
        reason = thisWorkstationsJournal().filename().string() + ": it is user " + s.heldBy +
                 "'s, and this user may not take it";
        s.outOfDate = true;
        return false;
    }
    const std::filesystem::path file = thisWorkstationsJournal();
    Contents c;
    c.commands = s.commands;
    for (const KeptEntry& k : s.entries) c.entries.push_back(k.entry);
    c.unnamed = s.unnamed;
    if (keptAway(s) && logRoot().is_absolute()) {
        // On this computer: the root it waits for is named in it. A log
        // folder given as no full path names no folder at all (the program
        // does not start on it): the start with the corrected one takes it.
        c.root = logRoot().string();
        c.keptByARunOnTheRoot = s.awayFromRoot;
    }
    if (c.empty()) {
        if (s.fileStands) s.fileStands = !removeRecordFile(file);
        s.outOfDate = s.fileStands;
        return !s.fileStands;
    }
    if (!writeRecordFile(file, encodeJournal(c), reason)) {
        s.outOfDate = true;
        return false;
    }
    s.fileStands = true;
    s.outOfDate = false;
    return true;
}

std::optional<Contents> readWhole(const std::filesystem::path& file, std::string& reason);
LeftByAnEarlierRun join(Contents found, bool intoTheRootsJournal = false);

// Whether the journal kept on this computer for `named` is this run's root's.
bool namesThisRoot(const std::string& named) {
    if (named.empty()) return true;
    std::error_code ec;
    const std::filesystem::path a = std::filesystem::weakly_canonical(named, ec);
    const std::filesystem::path b = std::filesystem::weakly_canonical(logRoot(), ec);
    return std::filesystem::path(named).lexically_normal() == logRoot().lexically_normal() || (!a.empty() && a == b);
}

// The root's journal cannot be written: the run keeps it in the folder of the
// user's own, joined with what stands there for this root (a journal kept
// there for another root is never joined: its own start takes it over).
bool keepOnThisComputer(std::string& reason) {
    State& s = state();
    if (!makeLocalRecordFolder(reason)) return false;
    const std::filesystem::path local = localRecordFolder();
    const std::filesystem::path file = local / journalFileName(thisWorkstation());
    std::optional<Contents> found = readWhole(file, reason);
    if (!found) return false;
    if (!namesThisRoot(found->root)) {
        reason = file.string() + " holds what waits for the log folder " + found->root;
        return false;
    }
    const Held before = heldNow(s);
    const std::uint64_t lastId = s.lastId;
    const std::uint64_t lastHandle = s.lastHandle;
    const std::string heldBy = s.heldBy;
    const bool stood = s.fileStands;
    s.folder = local;
    s.folderChosen = true;
    s.awayFromRoot = true;
    s.rootHeldBy = heldBy;
    s.heldBy.clear();
    s.fileStands = !found->empty();
    join(std::move(*found));
    if (writeWhereKept(reason)) return true;
    putBack(s, before);
    s.lastId = lastId;
    s.lastHandle = lastHandle;
    s.folder.clear();
    s.folderChosen = false;
    s.awayFromRoot = false;
    s.rootHeldBy.clear();
    s.heldBy = heldBy;
    s.fileStands = stood;
    return false;
}

// The file in line with what this run holds. In the log root only while it
// is the root the run started with and its journal can be written there;
// otherwise on this computer. `reason` tells why neither could be written.
bool keep(std::string& reason) {
    State& s = state();
    if (s.reading) finishReadingNow();
    const bool inRoot = !keptAway(s);
    bool written = false;
    if (inRoot && !rootThere()) {
        reason = "the log folder " + logRoot().string() + " is not there";
    } else {
        written = writeWhereKept(reason);
    }
    if (!written && inRoot) {
        std::string why;
        if (keepOnThisComputer(why)) {
            written = true;
        } else {
            reason += "; nor on this computer: " + why;
        }
    }
    s.onNoRecord = !written;
    return written;
}

// Removals go to disk at the next turn of the event loop, together.
void keepSoon() {
    State& s = state();
    s.outOfDate = true;
    if (s.removalsWait) return;
    if (s.soon == nullptr) {
        s.soon = new QTimer;
        s.soon->setSingleShot(true);
        QObject::connect(s.soon, &QTimer::timeout, [] {
            if (!state().outOfDate) return;
            testing::reached(Step::BeforeRemoval);
            std::string reason;
            keep(reason);
        });
    }
    if (!s.soon->isActive()) s.soon->start(0);
}

Command* commandWith(std::uint64_t id) {
    auto& commands = state().commands;
    const auto it = std::find_if(commands.begin(), commands.end(), [id](const Command& c) { return c.id == id; });
    return it == commands.end() ? nullptr : &*it;
}

void dropCommand(std::uint64_t id) {
    std::erase_if(state().commands, [id](const Command& c) { return c.id == id; });
}

LogClock nowOnTheClock() { return currentLogClock(); }

}  // namespace

// ---- Where it is kept

void keepIn(const std::filesystem::path& folder) {
    State& s = state();
    if (s.soon) s.soon->stop();
    s.reading.reset();
    const std::uint64_t lastId = s.lastId;
    const std::uint64_t lastHandle = s.lastHandle;
    const std::optional<CommandKind> requestsOf = s.requestsOf;
    QTimer* soon = s.soon;
    s = State{};
    s.folder = folder;
    s.folderChosen = true;
    s.lastId = lastId;
    s.lastHandle = lastHandle;
    s.requestsOf = requestsOf;
    s.soon = soon;
}

void forget() {
    keepIn({});
    state().folderChosen = false;
}

std::filesystem::path folder() {
    const State& s = state();
    return s.folderChosen ? s.folder : logRoot();
}

bool keptAwayFromTheLogRoot() { return keptAway(state()); }

std::filesystem::path thisWorkstationsJournal() { return folder() / journalFileName(thisWorkstation()); }

// ---- The log root the run started with

void rootTaken(const std::filesystem::path& root) {
    struct stat st {};
    if (::stat(root.c_str(), &st) != 0) {
        rootIdentity().reset();
        return;
    }
    rootIdentity() = RootIdentity{root, st.st_dev, st.st_ino};
}

bool rootThere() {
    const std::optional<RootIdentity>& identity = rootIdentity();
    const std::filesystem::path root = logRoot();
    if (!identity || identity->path != root) return true;
    struct stat st {};
    return ::stat(root.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_dev == identity->device &&
           st.st_ino == identity->inode;
}

bool awayFromTheRoot() { return state().awayFromRoot; }

// ---- Why it cannot be written

namespace {

const QString kNothingSent = QStringLiteral("Nothing was sent to the pacemaker: ");
const QString kUrgentGoes = QStringLiteral(" Urgent programming (F4) goes all the same.");

QString folderText(const std::filesystem::path& folder) { return QString::fromStdString(folder.string()); }

// Why the journal cannot be written in `folder`, and what to do, as far as
// can be told without writing; none when nothing stands in the way.
struct InTheWay {
    QString cause;  // "the log folder F, which ..."
    QString todo;   // "connect or mount it"
    bool startOver = false;  // the program is to be started again once done
    bool unwritable = false;  // not writable at all (a read-only disk): said at the start as well
};
std::optional<InTheWay> inTheWay(const std::filesystem::path& folder) {
    const QString user = QString::fromStdString(userName(::geteuid()));
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return InTheWay{QStringLiteral("the log folder ") + folderText(folder) + QStringLiteral(", which is not there"),
                        QStringLiteral("Connect or mount it, then press the command again"), false};
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        const int err = errno;
        // Not this user's to write (its owner, group and mode say why), or
        // not writable at all (a read-only disk, a folder made unchangeable).
        if (err != EACCES)
            return InTheWay{QStringLiteral("the log folder ") + folderText(folder) +
                                QStringLiteral(", which cannot be written (") +
                                QString::fromLocal8Bit(std::strerror(err)) + QStringLiteral(")"),
                            QStringLiteral("See to it, then press the command again"), false, true};
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        return InTheWay{QStringLiteral("the log folder ") + folderText(folder) + QStringLiteral(", which user ") +
                            user + QStringLiteral(" may not write: it is user ") +
                            QString::fromStdString(userName(st.st_uid)) + QStringLiteral("'s, group ") +
                            QString::fromStdString(groupName(st.st_gid)) + QStringLiteral(", mode ") +
                            QString::fromLatin1(mode),
                        QStringLiteral("Have the clinic's administrator let user ") + user +
                            QStringLiteral(" write in it, or set PACER_LOG_ROOT to a folder of user ") + user +
                            QStringLiteral("'s own, then start the program again"),
                        true};
    }
    struct statvfs fs {};
    if (::statvfs(folder.c_str(), &fs) == 0 && fs.f_bavail == 0)
        return InTheWay{QStringLiteral("the log folder ") + folderText(folder) +
                            QStringLiteral(", whose disk is full"),
                        QStringLiteral("Free space on it, then press the command again"), false};
    return std::nullopt;
}

}  // namespace

QString refusalOfCommands(const std::filesystem::path& folder) {
    std::optional<InTheWay> way = inTheWay(folder);
    // Another folder where the root the run started with was (a share's
    // mount point while the share is away) is no log root.
    if (!way && folder == logRoot() && !rootThere())
        way = InTheWay{QStringLiteral("the log folder ") + folderText(folder) + QStringLiteral(", which is not there"),
                       QStringLiteral("Connect or mount it, then press the command again"), false};
    if (!way) return {};
    return kNothingSent + QStringLiteral("no command goes without its record on this workstation's journal in ") +
           way->cause + QStringLiteral(". ") + way->todo + QStringLiteral(".") + kUrgentGoes;
}

QString startOnAnUnwritableFolder(const std::filesystem::path& folder) {
    const std::optional<InTheWay> way = inTheWay(folder);
    if (!way || !(way->startOver || way->unwritable)) return {};
    return QStringLiteral("No command can reach a pacemaker from this program: each goes only with its record on "
                          "this workstation's journal in ") +
           way->cause + QStringLiteral(". ") + way->todo + QStringLiteral(".") + kUrgentGoes;
}

QString notWritableText(const std::filesystem::path& folder, const std::string& reason) {
    if (const QString refusal = refusalOfCommands(folder); !refusal.isEmpty()) return refusal;
    return kNothingSent + QStringLiteral("the command could not be put on this workstation's journal in the log folder ") +
           folderText(folder) + QStringLiteral(" (") + QString::fromStdString(reason) +
           QStringLiteral("). See to it, then press the command again.") + kUrgentGoes;
}

bool backToTheRoot() {
    State& s = state();
    if (!s.awayFromRoot || !rootThere() || !s.rootHeldBy.empty() || inTheWay(logRoot())) return false;
    if (s.reading) finishReadingNow();
    const std::filesystem::path local = thisWorkstationsJournal();
    const std::filesystem::path folderBefore = s.folder;
    const bool stood = s.fileStands;
    s.folder.clear();
    s.folderChosen = false;
    s.awayFromRoot = false;
    // What the run left there before it went away is written over (or
    // removed): this run holds all of it.
    s.fileStands = true;
    std::string reason;
    if (!writeWhereKept(reason)) {
        s.folder = folderBefore;
        s.folderChosen = true;
        s.awayFromRoot = true;
        s.fileStands = stood;
        return false;
    }
    s.onNoRecord = false;
    if (stood) removeRecordFile(local);
    return true;
}

QString refusalOfCommandsNow() {
    const State& s = state();
    return refusalOfCommands(s.awayFromRoot ? logRoot() : folder());
}

std::vector<std::string> urgentOnNoRecord() {
    const State& s = state();
    std::vector<std::string> told;
    if (!s.onNoRecord) return told;
    for (const Command& c : s.commands) {
        if (c.kind != CommandKind::Urgent) continue;
        std::string words = c.state == Command::State::Sent ? "sent at " + momentText(c.pressedAt)
                                                            : "accepted at " + momentText(c.acceptedAt);
        if (c.meant) words += " meant for pacemaker " + std::to_string(256 * c.meant->pacer.serHi + c.meant->pacer.serLo);
        told.push_back(std::move(words));
    }
    for (const KeptEntry& k : s.entries) {
        std::string text = entryText(k.entry.bytes);
        if (!text.starts_with("Urgent Programming")) continue;
        std::replace(text.begin(), text.end(), '\r', ' ');
        while (!text.empty() && text.back() == ' ') text.pop_back();
        told.push_back(text + " (" + k.entry.place + ")");
    }
    return told;
}

// ---- Commands

void requestAnswered(telemetry::Command command) {
    if (commandKindOf(command)) testing::reached(Step::AfterAnswer);
}

QString beforeRequest(telemetry::Command command, const std::optional<Pacemaker>& meant) {
    State& s = state();
    std::optional<CommandKind> kind = commandKindOf(command);
    if (kind && s.requestsOf) kind = s.requestsOf;
    if (!kind) return {};
    // One command of each kind a claim sends, on the journal from its first request.
    if (const std::uint64_t open = commandOfClaim(*kind); open != 0) {
        s.current = open;
        return {};
    }
    Command c;
    c.id = ++s.lastId;
    c.pressedAt = nowOnTheClock();
    c.kind = *kind;
    c.meant = meant;
    s.commands.push_back(c);
    s.claimCommands.push_back(c.id);
    s.current = c.id;
    std::string reason;
    if (!keep(reason)) {
        // Not on the journal: it does not go (urgent programming goes on,
        // kept for this run).
        if (*kind != CommandKind::Urgent) {
            dropCommand(c.id);
            s.claimCommands.pop_back();
            s.current = s.claimCommands.empty() ? 0 : s.claimCommands.back();
        }
        return notWritableText(folder(), reason);
    }
    testing::reached(Step::BeforeFrame);
    return {};
}

void claimOver() {
    State& s = state();
    bool gone = false;
    for (const std::uint64_t id : std::exchange(s.claimCommands, {})) {
        const Command* c = commandWith(id);
        if (c == nullptr || c->state != Command::State::Sent) continue;
        dropCommand(id);
        gone = true;
    }
    s.current = 0;
    if (gone) keepSoon();
}

std::uint64_t currentCommand() {
    const State& s = state();
    return s.entriesOf ? *s.entriesOf : s.current;
}

std::uint64_t commandOfClaim(CommandKind kind) {
    const State& s = state();
    for (auto it = s.claimCommands.rbegin(); it != s.claimCommands.rend(); ++it)
        if (const Command* c = commandWith(*it); c && c->kind == kind) return c->id;
    return 0;
}

RequestsOf::RequestsOf(CommandKind kind) : before_(std::exchange(state().requestsOf, kind)) {}

RequestsOf::~RequestsOf() { state().requestsOf = before_; }

EntriesOf::EntriesOf(std::uint64_t id) : before_(std::exchange(state().entriesOf, id)) {}

EntriesOf::~EntriesOf() { state().entriesOf = before_; }

bool urgentAccepted(std::uint64_t id, const LogClock& at, const std::optional<Pacemaker>& namedBefore,
                    bool othersShown, std::string& reason) {
    Command* c = commandWith(id);
    if (c == nullptr) {
        // Its request went without a place on the journal: it is kept for
        // this run all the same.
        Command kept;
        kept.id = id != 0 ? id : ++state().lastId;
        kept.pressedAt = at;
        kept.kind = CommandKind::Urgent;
        kept.meant = namedBefore;
        state().commands.push_back(kept);
        c = &state().commands.back();
    }
    c->state = Command::State::Accepted;
    c->acceptedAt = at;
    c->namedBefore = namedBefore;
    c->othersShown = namedBefore && othersShown;
    return keep(reason);
}

void urgentShownOthers(std::uint64_t id) {
    Command* c = commandWith(id);
    if (c == nullptr || !c->namedBefore || c->othersShown) return;
    c->othersShown = true;
    std::string reason;
    keep(reason);
}

bool onJournal(std::uint64_t id) { return commandWith(id) != nullptr; }

void linkLost() {
    State& s = state();
    bool changed = false;
    for (Command& c : s.commands)
        if (c.state == Command::State::Accepted && !c.namedBefore) {
            c.state = Command::State::Unnameable;
            changed = true;
        }
    for (Unnamed& u : s.unnamed)
        if (!u.told) {
            u.told = true;
            changed = true;
        }
    if (!changed) return;
    std::string reason;
    keep(reason);
}

std::vector<LogClock> unnamedUrgentAcceptances() {
    std::vector<LogClock> unnamed;
    for (const Command& c : state().commands)
        if (c.state != Command::State::Sent && !c.namedBefore) unnamed.push_back(c.acceptedAt);
    return unnamed;
}

// ---- Entries

std::uint64_t entryAhead(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                         const std::optional<CmdLogHeader>& header, const CmdLogHeader& newFileHeader,
                         std::uint64_t after) {
    State& s = state();
    const std::uint64_t command = currentCommand();
    // The command (or unnamed entry) it tells of leaves with it, in the same write.
    const std::size_t before = s.commands.size() + s.unnamed.size();
    dropCommand(command);
    std::erase_if(s.unnamed, [command](const Unnamed& u) { return u.id == command; });
    const bool told = s.commands.size() + s.unnamed.size() != before;
    const std::optional<std::string> place = logPlaceInRoot(logRoot(), path);
    if (!place || (bytes.size() != kCmdLogRecLen && bytes.size() != kCmdLogRecNLen)) {
        if (told) keepSoon();
        return 0;
    }
    const std::uint64_t handle = ++s.lastHandle;
    s.entries.push_back({handle, Entry{command, *place, after, header, newFileHeader, {bytes.begin(), bytes.end()}}});
    std::string reason;
    keep(reason);
    return handle;
}

void entryWritten(std::uint64_t handle) {
    if (handle == 0) return;
    testing::reached(Step::AfterLogWrite);
    const auto before = state().entries.size();
    std::erase_if(state().entries, [handle](const KeptEntry& k) { return k.handle == handle; });
    if (state().entries.size() != before) keepSoon();
}

void removalsWait(bool wait) {
    state().removalsWait = wait;
    if (!wait && state().outOfDate) keepSoon();
}

bool entryKeptOnDisk(std::uint64_t handle) {
    const State& s = state();
    if (handle == 0 || s.outOfDate) return false;
    return std::any_of(s.entries.begin(), s.entries.end(), [handle](const KeptEntry& k) { return k.handle == handle; });
}

void keepUnnamed(const UnnamedToWrite& entry) {
    State& s = state();
    Unnamed u;
    u.id = ++s.lastId;
    u.loggedAt = entry.loggedAt;
    u.recType = entry.recType;
    u.keepHeader = entry.keepHeader;
    const QByteArray text = entry.text.toLatin1().left(static_cast<qsizetype>(kUnnamedTextMax));
    u.text.assign(text.constData(), static_cast<std::size_t>(text.size()));
    if (u.text.empty()) u.text = " ";
    // The command it tells of leaves with it, in the same write.
    dropCommand(currentCommand());
    s.unnamed.push_back(std::move(u));
    std::string reason;
    keep(reason);
}

std::vector<std::pair<std::uint64_t, UnnamedToWrite>> takeUnnamedForNaming() {
    std::vector<std::pair<std::uint64_t, UnnamedToWrite>> named;
    for (const Unnamed& u : state().unnamed)
        if (!u.told)
            named.emplace_back(u.id, UnnamedToWrite{u.loggedAt, u.recType, u.keepHeader,
                                                    QString::fromLatin1(u.text.data(),
                                                                        static_cast<qsizetype>(u.text.size()))});
    return named;
}

namespace {

// The journal at `file` read whole now; none with `reason` when it cannot
// be read or is damaged; empty contents when there is none.
std::optional<Contents> readWhole(const std::filesystem::path& file, std::string& reason) {
    const RecordFileRead kept = readRecordFile(file, kJournalMaxBytes);
    if (kept.state == RecordFileRead::State::None) return Contents{};
    if (kept.state != RecordFileRead::State::Read) {
        reason = file.string() + ": " + kept.damage;
        return std::nullopt;
    }
    JournalRead read = decodeJournal(kept.bytes);
    if (!read.contents) reason = file.string() + ": " + read.damage;
    return std::move(read.contents);
}

// `found` joins what this run holds, each command and unnamed entry under
// an id of this journal, each entry after the command it tells of; what
// joined, as an earlier run's to resolve. `intoTheRootsJournal`: this run
// holds what the log root's journal held at its start.
LeftByAnEarlierRun join(Contents found, bool intoTheRootsJournal) {
    State& s = state();
    LeftByAnEarlierRun joined;
    joined.file = RecordStanding::Sound;
    // What this journal holds already (the same command, entry or unnamed
    // entry, whatever its id here) is not joined a second time: a start
    // stopped after the write here and before the other file went.
    const auto held = [](auto& items, auto item, auto&& idOf) {
        return std::find_if(items.begin(), items.end(), [&](const auto& i) {
            auto mine = i;
            idOf(mine) = idOf(item);
            return mine == item;
        });
    };
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ids;
    if (intoTheRootsJournal && found.keptByARunOnTheRoot && namesThisRoot(found.root)) {
        // Kept by a run on this root once its journal here could not be
        // written: its ids go on from this journal's, and what it holds is
        // later than what this journal holds of the same command (an answer,
        // the entry it made).
        const auto sameCommand = [&s](const Command& c) {
            return std::find_if(s.commands.begin(), s.commands.end(), [&c](const Command& mine) {
                return mine.id == c.id && mine.kind == c.kind && momentText(mine.pressedAt) == momentText(c.pressedAt);
            });
        };
        for (const Command& c : found.commands)
            if (const auto it = sameCommand(c); it != s.commands.end() && !(*it == c)) {
                joined.answered.push_back(it->id);
                s.commands.erase(it);
            }
        for (const Entry& e : found.entries) {
            if (e.command == 0 || std::any_of(found.commands.begin(), found.commands.end(),
                                              [&e](const Command& c) { return c.id == e.command; }))
                continue;
            const auto it = std::find_if(s.commands.begin(), s.commands.end(),
                                         [&e](const Command& mine) { return mine.id == e.command; });
            if (it == s.commands.end()) continue;
            joined.answered.push_back(it->id);
            s.commands.erase(it);
        }
    }
    for (Command c : found.commands) {
        if (const auto it = held(s.commands, c, [](Command& x) -> std::uint64_t& { return x.id; });
            it != s.commands.end()) {
            ids.emplace_back(c.id, it->id);
            continue;
        }
        ids.emplace_back(c.id, ++s.lastId);
        c.id = s.lastId;
        s.commands.push_back(c);
        joined.commands.push_back(c);
    }
    for (Entry e : found.entries) {
        const auto id = std::find_if(ids.begin(), ids.end(), [&e](const auto& p) { return p.first == e.command; });
        e.command = id == ids.end() ? 0 : id->second;
        if (std::any_of(s.entries.begin(), s.entries.end(), [&e](const KeptEntry& k) {
                return k.entry.place == e.place && k.entry.after == e.after && k.entry.bytes == e.bytes;
            }))
            continue;
        s.entries.push_back({++s.lastHandle, e});
        joined.entries.emplace_back(s.lastHandle, std::move(e));
    }
    for (Unnamed u : found.unnamed) {
        if (held(s.unnamed, u, [](Unnamed& x) -> std::uint64_t& { return x.id; }) != s.unnamed.end()) continue;
        u.id = ++s.lastId;
        s.unnamed.push_back(u);
        joined.unnamed.push_back(std::move(u));
    }
    return joined;
}

}  // namespace

std::optional<LeftByAnEarlierRun> takeOver(const std::filesystem::path& from, std::string& reason) {
    const std::filesystem::path file = from / journalFileName(thisWorkstation());
    std::optional<Contents> found = readWhole(file, reason);
    if (!found) return std::nullopt;
    if (found->empty()) return LeftByAnEarlierRun{};
    State& s = state();
    // What this journal holds on disk is all at hand first: what was moved
    // is told apart from it.
    if (s.reading) finishReadingNow();
    Held before = heldNow(s);
    LeftByAnEarlierRun joined = join(std::move(*found), true);
    // Into the journal where it is kept now, never on to another folder: what
    // cannot be taken over stays where it is.
    if ((!keptAway(s) && !rootThere()) || !writeWhereKept(reason)) {
        putBack(s, std::move(before));
        return std::nullopt;
    }
    // On the journal here, flushed: the file it came from goes.
    removeRecordFile(file);
    return joined;
}

std::optional<LeftByAnEarlierRun> moveTo(const std::filesystem::path& folder, std::string& reason) {
    State& s = state();
    if (s.reading) finishReadingNow();
    const std::filesystem::path from = thisWorkstationsJournal();
    const std::filesystem::path to = folder / journalFileName(thisWorkstation());
    // What an earlier run left there joins this run's.
    std::optional<Contents> found = readWhole(to, reason);
    if (!found) return std::nullopt;
    // A journal kept there for another log root waits for that root's start.
    if (!namesThisRoot(found->root)) {
        reason = to.string() + " holds what waits for the log folder " + found->root;
        return std::nullopt;
    }
    const std::filesystem::path folderBefore = s.folder;
    const bool chosenBefore = s.folderChosen;
    Held before = heldNow(s);
    const bool stood = s.fileStands;
    s.folder = folder;
    s.folderChosen = true;
    s.fileStands = !found->empty();
    LeftByAnEarlierRun joined = join(std::move(*found));
    if (!keep(reason)) {
        s.folder = folderBefore;
        s.folderChosen = chosenBefore;
        putBack(s, std::move(before));
        s.fileStands = stood;
        return std::nullopt;
    }
    if (stood) removeRecordFile(from);
    return joined;
}

std::vector<std::vector<std::uint8_t>> entriesOtherWorkstationsKeep(const std::filesystem::path& path) {
    std::vector<std::vector<std::uint8_t>> kept;
    const std::filesystem::path root = logRoot();
    const std::optional<std::string> place = logPlaceInRoot(root, path);
    if (!place) return kept;
    const std::string own = journalFileName(thisWorkstation());
    std::error_code ec;
    for (const auto& file : std::filesystem::directory_iterator(root, ec)) {
        const std::string name = file.path().filename().string();
        if (name == own || !name.starts_with("Journal.") || !name.ends_with(".rec")) continue;
        const RecordFileRead read = readRecordFile(file.path(), kJournalMaxBytes);
        if (read.state != RecordFileRead::State::Read) continue;
        const JournalRead journal = decodeJournal(read.bytes);
        if (!journal.contents) continue;
        for (const Entry& e : journal.contents->entries)
            if (e.place == *place) kept.push_back(e.bytes);
    }
    return kept;
}

bool flush(std::string& reason) {
    if (!state().outOfDate && !state().reading) return true;
    return keep(reason);
}

// ---- What an earlier run left

namespace {

void readingEnded() {
    State& s = state();
    std::unique_ptr<Reading> r = std::move(s.reading);
    if (r->next) r->next->deleteLater();
    LeftByAnEarlierRun left;
    std::optional<Contents> read = r->reader.finish();
    if (!read) {
        left.damage = r->reader.damage();
        left.owner = r->owner;
        // Another user's damaged journal stays that user's; this user's own
        // is set aside by whoever tells it, before anything is written here.
        left.file = r->owner.empty() ? RecordStanding::Damaged : RecordStanding::OtherUsers;
        if (left.file == RecordStanding::OtherUsers)
            s.heldBy = r->owner;
        else
            left.aside = setDamagedRecordAside(thisWorkstationsJournal());
    } else {
        left.file = RecordStanding::Sound;
        left.owner = r->owner;
        s.fileStands = true;
        for (const Command& c : read->commands) s.lastId = std::max(s.lastId, c.id);
        for (const Unnamed& u : read->unnamed) s.lastId = std::max(s.lastId, u.id);
        left.commands = read->commands;
        left.unnamed = read->unnamed;
        s.commands.insert(s.commands.begin(), read->commands.begin(), read->commands.end());
        s.unnamed.insert(s.unnamed.begin(), read->unnamed.begin(), read->unnamed.end());
        std::vector<KeptEntry> earlier;
        for (Entry& e : read->entries) {
            const std::uint64_t handle = ++s.lastHandle;
            left.entries.emplace_back(handle, e);
            earlier.push_back({handle, std::move(e)});
        }
        s.entries.insert(s.entries.begin(), std::make_move_iterator(earlier.begin()),
                         std::make_move_iterator(earlier.end()));
    }
    auto taken = std::move(r->taken);
    // What this run wrote meanwhile (none: its writes waited) joins it.
    if (s.outOfDate) {
        std::string reason;
        keep(reason);
    }
    runAtTop([taken = std::move(taken), left = std::move(left)]() mutable { taken(std::move(left)); });
}

// One slice of the reading: pieces until the slice's time is up or the file ends.
bool readSlice(bool unbounded) {
    State& s = state();
    Reading& r = *s.reading;
    const auto until = std::chrono::steady_clock::now() + kReadSlice;
    std::vector<char> piece(kReadPiece);
    while (unbounded || std::chrono::steady_clock::now() < until) {
        r.in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
        const auto got = static_cast<std::size_t>(std::max<std::streamsize>(r.in.gcount(), 0));
        if (got > 0 && !r.reader.feed(std::span(reinterpret_cast<const std::uint8_t*>(piece.data()), got))) return true;
        if (got < piece.size()) return true;
    }
    return false;
}

void finishReadingNow() {
    State& s = state();
    if (!s.reading) return;
    readSlice(true);
    readingEnded();
}

}  // namespace

void readWhatAnEarlierRunLeft(std::function<void(LeftByAnEarlierRun left)> taken) {
    State& s = state();
    const std::filesystem::path file = thisWorkstationsJournal();
    // A record read with a bound, never through a link: whose it is and
    // whether it can be read are judged as for every workstation record.
    const RecordFileRead probe = readRecordFile(file, 0);
    LeftByAnEarlierRun left;
    switch (probe.state) {
        case RecordFileRead::State::None:
            runAtTop([taken = std::move(taken), left = std::move(left)]() mutable { taken(std::move(left)); });
            return;
        case RecordFileRead::State::ShutToThisUser:
            left.file = RecordStanding::OtherUsers;
            left.damage = probe.damage;
            left.owner = probe.owner;
            s.heldBy = probe.owner;
            runAtTop([taken = std::move(taken), left = std::move(left)]() mutable { taken(std::move(left)); });
            return;
        case RecordFileRead::State::Unreadable:
            left.file = RecordStanding::Damaged;
            left.damage = probe.damage;
            left.aside = setDamagedRecordAside(file);
            runAtTop([taken = std::move(taken), left = std::move(left)]() mutable { taken(std::move(left)); });
            return;
        case RecordFileRead::State::Read:
            break;
    }
    s.reading = std::make_unique<Reading>();
    s.reading->in.open(file, std::ios::binary);
    s.reading->owner = probe.owner;
    s.reading->taken = std::move(taken);
    s.reading->next = new QTimer;
    s.reading->next->setSingleShot(false);
    QObject::connect(s.reading->next, &QTimer::timeout, [] {
        if (!state().reading) return;
        if (readSlice(false)) readingEnded();
    });
    s.reading->next->start(0);
}

void resolved(std::uint64_t id) {
    State& s = state();
    const auto before = s.commands.size() + s.unnamed.size();
    dropCommand(id);
    std::erase_if(s.unnamed, [id](const Unnamed& u) { return u.id == id; });
    if (s.commands.size() + s.unnamed.size() != before) keepSoon();
}

namespace testing {

namespace {
std::function<void(Step)>& watch() {
    static std::function<void(Step)> w;
    return w;
}
}  // namespace

void watchSteps(std::function<void(Step)> w) { watch() = std::move(w); }

void reached(Step step) {
    // A copy: the watch may stop itself.
    if (const std::function<void(Step)> w = watch()) w(step);
}

}  // namespace testing

}  // namespace journal
