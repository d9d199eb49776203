#pragma once
// The numbered texts of captions, labels, menus, messages and rule texts.
// Every place that shows such a text asks for it by number.
#include <cstdint>
#include <string>

inline constexpr int kResTextCount = 271;

// Added to every text number before the lookup; always 0 (English).
inline constexpr std::int16_t LangOffset = 0;

// Text number `id` (1 to 271) exactly as stored; an empty text for any other
// number, which no caller asks for.
std::string numberedText(std::int16_t id);
