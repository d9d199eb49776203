#pragma once
// Record files of lines of ASCII text whose last line is a check of the lines
// before it ("check 5A3C", the CRC-16 of the link's frames over their bytes),
// so that a file cut short or damaged is told from a sound one: the kept
// entries a run could not write, and the records of what a run left in force
// in a pacemaker.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The file's text: `body` (whole lines), then its check line.
std::string withCheckLine(std::string body);

// The lines of a file's text before its check line, or why there are none:
// it is empty, longer than `maxBytes`, cut short (no line end at its end),
// its check line missing, or its check not matching.
struct CheckedLines {
    std::optional<std::vector<std::string_view>> lines;  // views into the text given
    std::string damage;                                  // empty when the lines are sound
};
CheckedLines checkedLines(std::string_view text, std::size_t maxBytes);

// A record of one heading line, then lines that each begin with one key and
// hold one item, the words its damage is told in.
struct KeyedRecord {
    std::string_view heading;
    std::string_view key;
    std::size_t mostItems;
    std::size_t maxBytes;
    std::string_view notThisRecord;  // the first line is not `heading`
    std::string_view tooManyItems;
    std::string_view notAnItem;  // a line does not begin with `key`
};
// Takes each item line of a record's bytes (checkedLines), without its key,
// in order; `take` returns why the line is damaged, empty when it took it.
// The first damage found, empty when every line was taken.
std::string takeKeyedLines(std::span<const std::uint8_t> bytes, const KeyedRecord& record,
                           const std::function<std::string(std::string_view)>& take);

// Bytes as upper-case hexadecimal, two digits a byte, and back (none for
// anything else).
std::string hexOf(std::span<const std::uint8_t> bytes);
std::optional<std::vector<std::uint8_t>> bytesOfHex(std::string_view text);

// A whole decimal number of at most six digits within [lo, hi].
std::optional<long> decimalIn(std::string_view text, long lo, long hi);

// The parts of `text` between each `separator`.
std::vector<std::string_view> splitOn(std::string_view text, char separator);
