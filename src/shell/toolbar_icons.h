#pragma once
// Our own small pictures for the toolbar buttons, by button key.
#include <QIcon>
#include <QString>

QIcon toolbarIcon(const QString& key);
