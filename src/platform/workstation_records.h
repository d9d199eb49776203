#pragma once
// The small files a workstation keeps in the log root about what a run left
// behind (the record of a temporary program, of a threshold test's step in
// force, the entries a run could not write), so that the next start finds
// them however the run ended: each written whole and flushed, readable by its
// owner only (and by the group of a log root shared with a group), read back
// with a bound on its size, and, when damaged, set aside under a name of its
// own and told until the clinician has seen it.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Writes `bytes` as the file at `path`, readable by its owner only (it names
// a patient's pacemaker), and by the group of a log root shared with a group,
// whole or not at all: a new file beside it takes its place once written and
// flushed, and the folder is flushed after it, so the file is on the disk
// when this returns true. False, with `reason` (the file that failed and the
// system's words), when any step fails; the file then stands as it was
// before.
bool writeRecordFile(const std::filesystem::path& path, std::string_view bytes, std::string& reason);

// Removes the file; true when it is gone (or was not there).
bool removeRecordFile(const std::filesystem::path& path);

// What stands at a record's path.
struct RecordFileRead {
    enum class State : std::uint8_t {
        None,        // no file
        Read,        // `bytes`: the file's first `maxBytes` + 1 bytes at most
        Unreadable,  // no regular file, or it cannot be read: `damage` says why
        // Another user's file that this user may not read (`owner`; `damage`
        // holds the system's words): that user's, left where it is.
        ShutToThisUser,
    };
    State state = State::None;
    std::vector<std::uint8_t> bytes;
    std::string damage;
    // The user whose file it is when it is another user's (also for one
    // that was read); empty for this user's own.
    std::string owner;
};
// Reads at most `maxBytes` + 1 bytes, so that a longer file is told from
// one of `maxBytes`. A link is never followed.
RecordFileRead readRecordFile(const std::filesystem::path& path, std::size_t maxBytes);

// What stands at a record's path once its bytes are judged.
enum class RecordStanding : std::uint8_t {
    None,     // no file
    Sound,    // read, its bytes sound
    Damaged,  // unreadable or not sound: `damage` says why
    // Another user's record that this user may not read or that is not
    // sound (`owner`; `damage` says why): that user's, left where it is.
    OtherUsers,
};
struct RecordJudged {
    RecordStanding standing = RecordStanding::None;
    std::string damage;
    std::string owner;
};
// Reads the record (readRecordFile) and has `judge` take its bytes: true
// when they are sound, else false with why in `damage`.
RecordJudged judgeRecordFile(const std::filesystem::path& path, std::size_t maxBytes,
                             const std::function<bool(std::span<const std::uint8_t>, std::string& damage)>& judge);

// Renames `from` to `to` only when nothing stands under `to`; 0, or why not
// (EEXIST when the name is taken). The folder is flushed after a rename.
int renameRecordToFreeName(const std::filesystem::path& from, const std::filesystem::path& to);

// A damaged record set aside.
struct DamagedRecordAside {
    // Where it is kept now: `.damaged` beside it, or the first free name
    // after that (`.damaged.2`, `.damaged.3`, ...); never over an earlier
    // one. Empty when it could not be moved.
    std::filesystem::path keptAs;
    // Why it could not be moved (the system's words).
    std::string whyNotMoved;
    // It could not be moved, and this very file was reported so at an
    // earlier start (noteUnmovedRecordTold).
    bool toldBefore = false;
};
// Moves a damaged record out of the way, under a name of its own beside it,
// so that the next record can be written and the damaged one is kept for
// whoever looks into it.
DamagedRecordAside setDamagedRecordAside(const std::filesystem::path& path);

// A record set aside is told until the clinician has seen the notice: a note
// beside it, "<kept as>.unseen", is written before it is moved there and
// stays until then (damagedRecordSeen), so a run that stops while the notice
// waits has it told again at the next start.
void damagedRecordSeen(const std::filesystem::path& keptAs);
// The records set aside beside `path` whose notice was not seen, in the order
// of their names; a note whose record is gone is removed.
std::vector<std::filesystem::path> unseenDamagedRecords(const std::filesystem::path& path);

// A damaged record that could not be moved was reported: a note beside it
// names that file (its device, inode, size and times), so that the next
// start does not report the same file again. False when the note cannot be
// written (nothing can be written in the folder): the file is reported
// again at the next start.
bool noteUnmovedRecordTold(const std::filesystem::path& path);
// No damaged record stands any more: the note goes.
void forgetUnmovedRecordTold(const std::filesystem::path& path);
