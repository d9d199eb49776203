// Decodes arbitrary parameter images for every model code over an arbitrary
// working set, then encodes the result again: nothing may read or write out
// of bounds, and a re-encoded image must decode without new surprises.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "model/model_catalogue.h"
#include "model/param_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const std::int16_t model = static_cast<std::int16_t>(data[0] % 32);
    const std::uint32_t serial = static_cast<std::uint32_t>(data[1]) << 8 | data[2];
    const bool checkBox = data[3] & 1;
    data += 4;
    size -= 4;

    ParamImage image{};
    const std::size_t imageBytes = size < kParamImageSize - 19 ? size : kParamImageSize - 19;
    std::memcpy(image.data() + 19, data, imageBytes);
    data += imageBytes;
    size -= imageBytes;

    // The rest, if any, seeds the working set (values a previous model left).
    ParamSet seed;
    for (std::size_t i = 0; i < kParamFieldCount && i * 2 + 1 < size; ++i)
        fieldRef(seed, static_cast<ParamField>(i)) = static_cast<std::int16_t>(data[2 * i] << 8 | data[2 * i + 1]);

    const DecodeResult d = decodeParameters(model, serial, image, seed);
    EncodeContext ctx;
    ctx.modelCode = model;
    ctx.pacerSerial = serial;
    ctx.battCode = d.battCode.value_or(0);
    ctx.rateHysOn = d.rateHysOn.value_or(0);
    ctx.enatachyChecked = checkBox;
    ctx.undecoded = &d.undecoded;
    const EncodeResult e = encodeParams(ctx, d.working, d.image);
    if (e.ok && d.decoded) {
        // Programming the decoded set of a pacemaker must not lose a field
        // the image could show: decoding the result again gives a set the
        // encoder accepts.
        const DecodeResult again = decodeParameters(model, serial, e.image, e.working);
        EncodeContext ctx2 = ctx;
        ctx2.undecoded = &again.undecoded;
        if (!encodeParams(ctx2, again.working, again.image).ok) __builtin_trap();
    }
    return 0;
}
