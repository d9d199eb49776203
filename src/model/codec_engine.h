#pragma once
// The machinery every family codec shares: reading and writing bit fields
// of the parameter image by a table, recording fields whose bits name no
// value, and refusing values that do not fit their bits or table.
// Internal to the codec.
#include <cstdint>
#include <optional>
#include <span>

#include "model/param_codec_types.h"

namespace codec {

// How a field's bits map to its stored value.
enum class Kind : std::uint8_t {
    Plain,   // value = bits
    Flag,    // -1/0 in the set, 1/0 in the image; only -1 sets the bit
    Offset,  // value = bits + offset
};

// One bit field of the image: `width` bits from bit `shift` of `byte`.
struct BitField {
    ParamField field;
    std::uint8_t byte;
    std::uint8_t shift;
    std::uint8_t width;
    Kind kind = Kind::Plain;
    std::int8_t offset = 0;
    std::int16_t maxValue = -1;  // highest valid value when below the width's range, else -1
};

constexpr std::uint8_t maskOf(std::uint8_t shift, std::uint8_t width) {
    return static_cast<std::uint8_t>(((1u << width) - 1u) << shift);
}

// Decoding state: the image read, the working set being written, the result.
class Decoding {
public:
    Decoding(const ParamImage& image, const ParamSet& working);

    std::uint8_t byte(std::size_t i) const { return image_[i]; }
    std::uint8_t bits(std::size_t i, std::uint8_t shift, std::uint8_t width) const {
        return static_cast<std::uint8_t>((image_[i] >> shift) & ((1u << width) - 1u));
    }
    bool bit(std::size_t i, std::uint8_t shift) const { return (image_[i] >> shift) & 1u; }

    ParamSet& working() { return result_.working; }
    DecodeResult& result() { return result_; }

    void set(ParamField f, int value) { fieldRef(result_.working, f) = static_cast<std::int16_t>(value); }
    // The field keeps its value; its raw bits are kept for encoding.
    void undecodable(ParamField f, std::uint8_t byte, std::uint8_t mask);
    // Sets `f` to `value` when it lies in [lo, hi], else records it undecodable.
    bool setChecked(ParamField f, int value, int lo, int hi, std::uint8_t byte, std::uint8_t mask);
    // Decodes every bit field of a table.
    void decodeFields(std::span<const BitField> fields);

    DecodeResult finish();

private:
    const ParamImage& image_;
    DecodeResult result_;
};

// Encoding state: the working set read, the image being written; the first
// value that does not fit refuses the whole encoding.
class Encoding {
public:
    Encoding(const EncodeContext& ctx, const ParamSet& working, const ParamImage& image);

    const EncodeContext& context() const { return ctx_; }
    ParamSet& working() { return working_; }
    ParamImage& image() { return image_; }
    std::uint8_t& byte(std::size_t i) { return image_[i]; }

    // True when the field still holds the value it kept at the last decode,
    // whose raw bits are then written back instead of an encoded value.
    bool carried(ParamField f) const;
    // The value of `f` when it lies in [lo, hi]; otherwise the encoding fails.
    std::optional<int> get(ParamField f, int lo, int hi);
    // Marks the encoding refused because of `f` (none for a value that is no field).
    void fail(std::optional<ParamField> f);
    bool failed() const { return failed_; }
    // Writes every bit field of a table (carried fields skipped).
    void encodeFields(std::span<const BitField> fields);
    // Writes the battery code into `byte`.
    void writeBattCode(std::size_t byte);

    EncodeResult finish(const ParamSet& originalWorking, const ParamImage& originalImage);

private:
    const EncodeContext& ctx_;
    ParamSet working_;
    ParamImage image_;
    bool failed_ = false;
    std::optional<ParamField> badField_;
};

// Nearest whole number, halves to even.
int roundHalfEven(double value);

// Index of the mode byte (bits 7-2) in ModeByteTable; 0 is the off mode.
std::optional<int> modeIndexOfByte(std::uint8_t modeBits);

}  // namespace codec
