#include "platform/owed_closings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <utility>

#include "platform/record_place.h"
#include "platform/workstation.h"

namespace fs = std::filesystem;

namespace {

// Longer files are no record of this program's.
constexpr std::uintmax_t kLongestFile = 4 * 1024 * 1024;

bool writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::string OwedClosings::fileName() { return "WandLine." + workstationFileName(thisWorkstation()) + ".rec"; }

OwedClosings::OwedClosings() : file_(localRecordFolder() / fileName()) {}

OwedClosings::OwedClosings(fs::path file) : file_(std::move(file)) {}

std::string OwedClosings::of(const std::string& identity) {
    load();
    const auto found = held_.find(identity);
    std::string where = found == held_.end() ? std::string() : found->second;
    told_[identity] = where;
    return where;
}

void OwedClosings::set(const std::string& identity, const std::string& where) {
    // What this run told last of this wand is known here without reading:
    // the file is read again only when that changes (another run on this
    // computer may have written its own wand's line meanwhile).
    const auto told = told_.find(identity);
    if (told != told_.end() && told->second == where) return;
    told_[identity] = where;
    load();
    const auto found = held_.find(identity);
    if (where.empty()) {
        if (found == held_.end()) return;
        held_.erase(found);
    } else {
        if (found != held_.end() && found->second == where) return;
        held_[identity] = where;
    }
    save();
}

void OwedClosings::forgetOthers(const std::string& prefix, const std::string& identity) {
    load();
    bool forgot = false;
    for (auto at = held_.begin(); at != held_.end();) {
        if (at->first.starts_with(prefix) && at->first != identity) {
            told_.erase(at->first);
            at = held_.erase(at);
            forgot = true;
        } else {
            ++at;
        }
    }
    if (forgot) save();
}

// One line a wand: its identity, a tab, where it may stand.
void OwedClosings::load() {
    held_.clear();
    std::error_code error;
    if (!fs::is_regular_file(fs::symlink_status(file_, error)) || fs::file_size(file_, error) > kLongestFile) return;
    std::ifstream in(file_, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos || tab == 0 || tab + 1 == line.size()) continue;
        held_[line.substr(0, tab)] = line.substr(tab + 1);
    }
}

void OwedClosings::save() {
    std::ostringstream text;
    for (const auto& [identity, where] : held_) text << identity << '\t' << where << '\n';
    if (held_.empty()) {
        ::unlink(file_.c_str());
        return;
    }
    std::string reason;
    if (file_.parent_path() == localRecordFolder() && !makeLocalRecordFolder(reason)) return;
    // A new file takes the old one's place whole: a run killed meanwhile
    // leaves the one or the other.
    const fs::path fresh = file_.string() + ".new";
    const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
    if (fd < 0) return;
    const bool written = writeAll(fd, text.str());
    ::close(fd);
    if (!written || ::rename(fresh.c_str(), file_.c_str()) != 0) ::unlink(fresh.c_str());
}
