#pragma once
// A log root of a test's own while this lives: PACER_LOG_ROOT names a fresh
// temporary folder (or a folder made below it, its owner's alone, as the
// clinic would set one up), and gets its earlier value back when this goes.
// A test counting log entries then counts its own, however many tests ran
// before it in this process.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <filesystem>

class OwnLogRoot {
public:
    explicit OwnLogRoot(const QString& below = {})
        : saved_(qgetenv("PACER_LOG_ROOT")), path_(dir_.path().toStdString()) {
        if (!below.isEmpty()) {
            path_ /= below.toStdString();
            std::filesystem::create_directory(path_);
            std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::replace);
        }
        qputenv("PACER_LOG_ROOT", QByteArray::fromStdString(path_.string()));
    }
    ~OwnLogRoot() { qputenv("PACER_LOG_ROOT", saved_); }
    OwnLogRoot(const OwnLogRoot&) = delete;
    OwnLogRoot& operator=(const OwnLogRoot&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    QTemporaryDir dir_;
    QByteArray saved_;
    std::filesystem::path path_;
};
