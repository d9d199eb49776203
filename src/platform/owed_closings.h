#pragma once
// The workstation's record of where each wand behind a serial device may
// stand in its reading (WandSide::record), kept on this computer beside the
// journal it keeps while the run has no log root: a file of the user's own
// in the local record folder (record_place.h), named after the workstation.
// It is written before the bytes it tells of reach the device and whenever
// it changes, so that a run that ends however it ends (a kill too) leaves
// it for the next run, whose first open of that wand sends the closing
// owed first. Written whole (a new file takes the old one's place) but not
// flushed to the disk: it outlives the process, not the machine's power.
#include <filesystem>
#include <map>
#include <string>

class OwedClosings {
public:
    // The record in the local record folder.
    OwedClosings();
    // The record at `file` (tests).
    explicit OwedClosings(std::filesystem::path file);

    // What the record holds for the wand known as `identity` (empty: nothing).
    std::string of(const std::string& identity);
    // Sets it (empty: the wand surely stands between frames); the file is
    // written when that changes what it holds.
    void set(const std::string& identity, const std::string& where);

    // Forgets every wand whose identity begins with `prefix` but `identity`'s:
    // devices that are gone for good (a pseudo-terminal whose number another
    // one has now).
    void forgetOthers(const std::string& prefix, const std::string& identity);

    // The file's name in the local record folder.
    static std::string fileName();

private:
    void load();
    void save();

    std::filesystem::path file_;
    std::map<std::string, std::string> held_;
    std::map<std::string, std::string> told_;
};
