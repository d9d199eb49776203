/*
 * Routes a model code to the decoder or encoder of its family. Decoding picks the routine from the
 * catalogue row and tags the undecoded fields with the model code; encoding first splits off the
 * newer family, then chooses a layout among the older ones. Inputs come by const reference and
 * results go back by value, so the caller decides what to store.
 */
#include "model/param_codec.h"

#include "model/codec_engine.h"
#include "model/model_catalogue.h"

DecodeResult decodeParameters(std::int16_t modelCode, std::uint32_t pacerSerial, const ParamImage& image,
                              const ParamSet& working) {
    const ModelInfo* row = modelInfo(modelCode);
    if (!row) {
        DecodeResult none;
        // The inputs are copied through because a fresh result holds a default set and a zeroed
        // image; decoded stays false.
        none.working = working;
        none.image = image;
        return none;
    }
    DecodeResult r;
    switch (row->decoder) {
        case Decoder::decode_trv4472:
            r = decode_trv4472(modelCode, pacerSerial, image, working);
            break;
        case Decoder::decode_trevM:
            r = decode_trevM(image, working);
            break;
        case Decoder::decode_halvor:
            r = decode_halvor(modelCode, image, working);
            break;
        case Decoder::decode_halvor_DR:
            r = decode_halvor_DR(modelCode, image, working);
            break;
        case Decoder::decode_trvR:
            r = decode_trvR(modelCode, image, working);
            break;
        case Decoder::decode_halvor_N_DR:
            r = decode_halvor_N_DR(image, working);
            break;
    }
    // Raw bits are written back only into an image of the same layout.
    for (auto& u : r.undecoded) u.modelCode = modelCode;
    return r;
}

EncodeResult code_para(const EncodeContext& ctx, const ParamSet& working, const ParamImage& image) {
    codec::Encoding e(ctx, working, image);
    // Both ends count, so the 16 bytes 19 to 34 start at 0. A byte the chosen layout does not
    // write reaches finish as 0 instead of its old value.
    for (std::size_t i = kImageFirstParamByte; i <= kImageLastOlderParamByte; ++i) e.byte(i) = 0;
    const std::int16_t model = ctx.modelCode;
    const auto family = modelFamily(model);
    if (family == ModelFamily::SR) {
        codec::encodeSingleChamberRate(e);
    } else if (family == ModelFamily::DR) {
        codec::encodeDualChamberRate(e);
    } else if (family == ModelFamily::D) {
        codec::encodeDualChamber(e);
    } else if (isOlderSingle(model)) {
        codec::encodeSingleChamber(e);  // model codes 0 and 1 take this layout too
    }
    return e.finish(working, image);
}

EncodeResult encodeParams(const EncodeContext& ctx, const ParamSet& working, const ParamImage& image) {
    return isNewerFamily(ctx.modelCode) ? Code_Para_N(ctx, working, image) : code_para(ctx, working, image);
}
