#pragma once
// A numbered text as the link's messages and log entries show it.
#include <QString>

#include <cstdint>

#include "platform/text_table.h"

inline QString linkText(std::int16_t id) { return QString::fromLatin1(get_res_str(id)); }
