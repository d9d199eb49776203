/*
 * Moves parameter values between a byte image and a working set, driven by tables of bit fields.
 * Decoding reads the image and writes the set; a code with no valid value leaves the field as it
 * was and records its raw bits. Encoding works on its own copies, and its first bad value is
 * remembered until finish, which then hands back the caller's originals. On success, finish puts
 * recorded bits back for fields whose value hasn't changed since.
 */
#include "model/codec_engine.h"

#include <cmath>

#include "model/value_tables.h"

namespace codec {

Decoding::Decoding(const ParamImage& image, const ParamSet& working) : image_(image) {
    result_.decoded = true;
    result_.working = working;
    result_.image = image;
}

// The field's present value is stored beside the raw bits, because carried and Encoding::finish
// compare against it to tell whether the field was changed later.
void Decoding::undecodable(ParamField f, std::uint8_t byte, std::uint8_t mask) {
    result_.undecoded.push_back(
        UndecodedField{f, fieldValue(result_.working, f), byte, mask, static_cast<std::uint8_t>(image_[byte] & mask)});
}

bool Decoding::setChecked(ParamField f, int value, int lo, int hi, std::uint8_t byte, std::uint8_t mask) {
    if (value < lo || value > hi) {
        undecodable(f, byte, mask);
        return false;
    }
    set(f, value);
    return true;
}

void Decoding::decodeFields(std::span<const BitField> fields) {
    for (const BitField& bf : fields) {
        const int raw = bits(bf.byte, bf.shift, bf.width);
        switch (bf.kind) {
            case Kind::Flag:
                set(bf.field, raw ? kTrue : kFalse);
                break;
            case Kind::Offset:
                set(bf.field, raw + bf.offset);
                break;
            case Kind::Plain:
                // A negative maxValue means every code of this width is valid, so no range check
                // is needed.
                if (bf.maxValue >= 0)
                    setChecked(bf.field, raw, 0, bf.maxValue, bf.byte, maskOf(bf.shift, bf.width));
                else
                    set(bf.field, raw);
                break;
        }
    }
}

// Moves the result out, so call it once, as the last step.
DecodeResult Decoding::finish() { return std::move(result_); }

Encoding::Encoding(const EncodeContext& ctx, const ParamSet& working, const ParamImage& image)
    : ctx_(ctx), working_(working), image_(image) {}

bool Encoding::carried(ParamField f) const {
    if (!ctx_.undecoded) return false;
    for (const auto& u : *ctx_.undecoded) {
        // Once the field is given another value it no longer matches, and it is encoded normally.
        if (u.modelCode == ctx_.modelCode && u.field == f && fieldValue(working_, f) == u.keptValue) return true;
    }
    return false;
}

std::optional<int> Encoding::get(ParamField f, int lo, int hi) {
    const int v = fieldValue(working_, f);
    if (v < lo || v > hi) {
        fail(f);
        return std::nullopt;
    }
    return v;
}

void Encoding::fail(std::optional<ParamField> f) {
    // Later failures don't replace the first field reported.
    if (!failed_) badField_ = f;
    failed_ = true;
}

void Encoding::encodeFields(std::span<const BitField> fields) {
    for (const BitField& bf : fields) {
        if (carried(bf.field)) continue;
        int raw = 0;
        const int top = (1 << bf.width) - 1;
        switch (bf.kind) {
            case Kind::Flag:
                raw = fieldValue(working_, bf.field) == kTrue ? 1 : 0;
                break;
            case Kind::Offset: {
                // The valid range shifts with the offset: width 5 and offset 10 accept 10 to 41,
                // and 12 is stored as 2.
                const auto v = get(bf.field, bf.offset, bf.offset + top);
                if (!v) continue;
                raw = *v - bf.offset;
                break;
            }
            case Kind::Plain: {
                const auto v = get(bf.field, 0, bf.maxValue >= 0 ? bf.maxValue : top);
                if (!v) continue;
                raw = *v;
                break;
            }
        }
        // Clears only this field's bits first, so neighbours sharing the byte survive.
        image_[bf.byte] =
            static_cast<std::uint8_t>((image_[bf.byte] & ~maskOf(bf.shift, bf.width)) | (raw << bf.shift));
    }
}

void Encoding::writeBattCode(std::size_t byte) {
    if (ctx_.battCode < 0 || ctx_.battCode > 255) {
        fail(std::nullopt);
        return;
    }
    image_[byte] = static_cast<std::uint8_t>(ctx_.battCode);
}

EncodeResult Encoding::finish(const ParamSet& originalWorking, const ParamImage& originalImage) {
    EncodeResult r;
    if (failed_) {
        r.ok = false;
        r.badField = badField_;
        r.working = originalWorking;
        r.image = originalImage;
        return r;
    }
    if (ctx_.undecoded) {
        for (const auto& u : *ctx_.undecoded) {
            // Runs after all other writes, so the kept bits win over whatever the encoder left
            // under their mask.
            if (u.modelCode != ctx_.modelCode || fieldValue(working_, u.field) != u.keptValue ||
                u.byte >= image_.size())
                continue;
            image_[u.byte] = static_cast<std::uint8_t>((image_[u.byte] & ~u.mask) | (u.bits & u.mask));
        }
    }
    r.ok = true;
    r.working = working_;
    r.image = image_;
    return r;
}

int roundHalfEven(double value) { return static_cast<int>(std::nearbyint(value)); }

std::optional<int> modeIndexOfByte(std::uint8_t modeBits) {
    for (std::size_t i = 0; i < ModeByteTable.size(); ++i) {
        if (ModeByteTable[i] == modeBits) return static_cast<int>(i);
    }
    return std::nullopt;
}

}  // namespace codec
