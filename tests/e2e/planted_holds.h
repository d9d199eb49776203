#pragma once
// Holds beside a command log that the tests plant, as other writers leave
// them: made a given time ago by the file server's own clock.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "cmdlog/cmdlog_hold.h"

// The file server's clock now, in nanoseconds: the date it gives a file
// made in `folder` this moment.
inline long long serverNow(const std::filesystem::path& folder) {
    const std::filesystem::path probe = folder / ".server-clock";
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    struct stat st {};
    ::fstat(fd, &st);
    ::close(fd);
    ::unlink(probe.c_str());
    return static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

// A hold beside `log` that `writer` made `ageMs` ago by the server's clock.
inline void plantHold(const std::filesystem::path& log, const LogWriter& writer, int ageMs) {
    const std::filesystem::path hold = logHoldFile(log);
    const long long made = serverNow(log.parent_path()) - static_cast<long long>(ageMs) * 1000000LL;
    {
        std::ofstream file(hold, std::ios::binary | std::ios::trunc);
        file << logHoldText(writer);
    }
    const struct timespec times[2] = {{made / 1000000000LL, made % 1000000000LL},
                                      {made / 1000000000LL, made % 1000000000LL}};
    ASSERT_EQ(::utimensat(AT_FDCWD, hold.c_str(), times, 0), 0);
}

// A writer of another workstation.
inline LogWriter writerOfAnotherHost() {
    LogWriter w = thisLogWriter();
    w.host = "ws-gone";
    w.boot = "1b4e28ba-2fa1-11d2-883f-0016d3cca427";
    return w;
}
