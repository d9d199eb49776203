#pragma once
// Mounts of one folder through FUSE (bindfs): each mount stands for another
// machine's view of one network folder, whose file locks do not reach the
// other mounts. Unmounted when it goes.
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

class BindMounts {
public:
    BindMounts() = default;
    BindMounts(const BindMounts&) = delete;
    BindMounts& operator=(const BindMounts&) = delete;
    ~BindMounts() { unmountAll(); }

    // Why no mount can be made here (a reason to skip), or empty.
    static std::string unavailable() {
        if (QStandardPaths::findExecutable(QStringLiteral("bindfs")).isEmpty())
            return "bindfs is not installed (scripts/deps installs it)";
        if (::access("/dev/fuse", R_OK | W_OK) != 0)
            return std::string("this user cannot open /dev/fuse (") + std::strerror(errno) + "): no FUSE mount can be made";
        return {};
    }

    // Mounts `folder` at `point` (made when missing), read-only when asked;
    // false with bindfs's words in `output` when it cannot.
    bool mount(const std::filesystem::path& folder, const std::filesystem::path& point, std::string& output,
               bool readOnly = false) {
        std::filesystem::create_directories(point);
        QProcess bind;
        bind.setProcessChannelMode(QProcess::MergedChannels);
        QStringList arguments{QString::fromStdString(folder.string()), QString::fromStdString(point.string())};
        if (readOnly) arguments.prepend(QStringLiteral("-r"));
        bind.start(QStandardPaths::findExecutable(QStringLiteral("bindfs")), arguments);
        const bool mounted = bind.waitForFinished(10000) && bind.exitCode() == 0;
        output = bind.readAll().toStdString();
        if (mounted) points_.push_back(point);
        return mounted;
    }

    void unmountAll() {
        const QString fusermount = QStandardPaths::findExecutable(QStringLiteral("fusermount"));
        for (const std::filesystem::path& point : points_) {
            const QString at = QString::fromStdString(point.string());
            if (fusermount.isEmpty() || QProcess::execute(fusermount, {QStringLiteral("-u"), at}) != 0)
                QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), at});
        }
        points_.clear();
    }

private:
    std::vector<std::filesystem::path> points_;
};
