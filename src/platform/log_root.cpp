#include "platform/log_root.h"

#include <QDir>
#include <QtGlobal>

#include "platform/log_folders.h"

std::filesystem::path logRoot() {
    const QByteArray override = qgetenv(kLogRootVariable.data());
    const auto root = logRootFor(override.isEmpty() ? std::nullopt : std::optional<std::string>(override.toStdString()),
                                 QDir::homePath().toStdString());
    return root.value_or(std::filesystem::path("LogFiles"));
}
