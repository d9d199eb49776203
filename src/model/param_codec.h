#pragma once
// Decoding of the parameter image into the working parameter set and
// encoding back, for every model family. Decoding outside input never reads
// a table out of range: a field whose bits name no value keeps its value and
// is listed (its raw bits are written back while it keeps that value).
// Encoding checks every field against its bits and table and refuses the
// whole image when one does not fit, so no value spills into its neighbours.
#include <cstdint>

#include "model/param_codec_types.h"

// Decodes `image` for `modelCode` over the working set `working` (fields the
// family does not carry, and fields no table knows, keep their values). A
// model code without a decoder gives a result with `decoded` false and the
// inputs unchanged. `pacerSerial` selects model 9's rate-drop layout.
DecodeResult decodeParameters(std::int16_t modelCode, std::uint32_t pacerSerial, const ParamImage& image,
                              const ParamSet& working);

// The older families' encoder: bytes 19 to 34 cleared, then the family's
// bytes written. Model codes 0 and 1 take the single-chamber layout; the
// newer family and codes without a layout leave the bytes at 0.
EncodeResult code_para(const EncodeContext& ctx, const ParamSet& working, const ParamImage& image);

// The newer family's encoder: bytes 19 to 49 cleared, then written for model
// codes 16, 19, 21 and 28 (other codes leave them at 0).
EncodeResult Code_Para_N(const EncodeContext& ctx, const ParamSet& working, const ParamImage& image);

// The encoder the catalogue names for the model: Code_Para_N for the newer
// family, code_para otherwise.
EncodeResult encodeParams(const EncodeContext& ctx, const ParamSet& working, const ParamImage& image);

// Older dual-chamber family: whether rate hysteresis step `step` (0 to 4,
// percent of the basic interval) fits its 4-bit field at basic rate index
// `rateIndex`; the longest intervals leave no room for the larger steps.
bool olderDualHysteresisFits(int step, int rateIndex);

// Family decoders, called through decodeParameters.
DecodeResult decode_trv4472(std::int16_t modelCode, std::uint32_t pacerSerial, const ParamImage& image,
                            const ParamSet& working);
DecodeResult decode_trevM(const ParamImage& image, const ParamSet& working);
DecodeResult decode_halvor(std::int16_t modelCode, const ParamImage& image, const ParamSet& working);
DecodeResult decode_halvor_DR(std::int16_t modelCode, const ParamImage& image, const ParamSet& working);
DecodeResult decode_trvR(std::int16_t modelCode, const ParamImage& image, const ParamSet& working);
DecodeResult decode_halvor_N_DR(const ParamImage& image, const ParamSet& working);

// Family encoders, called through code_para; each writes into `e`.
namespace codec {
class Encoding;
void encodeSingleChamber(Encoding& e);
void encodeDualChamber(Encoding& e);
void encodeDualChamberRate(Encoding& e);
void encodeSingleChamberRate(Encoding& e);
}  // namespace codec
