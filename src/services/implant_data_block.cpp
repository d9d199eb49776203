/*
 * Converts between the Implant Data fields and the three 17-byte blocks, and builds the requests
 * that carry them. Encoding runs through one Encoder, which holds the first refusal and turns
 * later checks into no-ops, so a number that does not fit comes back with its box and caption
 * while the blocks come back zeroed. Decoding undoes the layout with the same offsets and shifts,
 * so changing one of these constants moves both directions together. After a write that stopped
 * early, the decoded held blocks supply the fields of the blocks that did not go.
 */
#include "services/implant_data_block.h"

#include <string_view>

#include "dialogs/picker_text.h"
#include "platform/text_table.h"

namespace services {

namespace {

constexpr int kTextInvalidValue = 215;  // "Invalid Value"

// Patient block.
constexpr std::size_t kAgeSex = 10;
// Bytes 0 to 9 of a block hold its name, so the numeric fields start at 10. The patient block uses
// 10 to 16 completely; a new field would find no free byte there.
constexpr std::size_t kImplantDay = 11;
constexpr std::size_t kImplantMonth = 12;
constexpr std::size_t kImplantYear = 13;
constexpr std::size_t kLeadModels = 14;
constexpr std::size_t kAtrialThreshold = 15;
constexpr std::size_t kVentricularThreshold = 16;
constexpr std::uint8_t kMaleBit = 0x80;
// Age and sex share one byte: 45 years and male is 45 | 0x80 = 173, and 173 & 0x7F gives 45 back.
// Hence the age limit of 127.
constexpr std::uint8_t kAgeBits = 0x7F;
// A mask for the two low bits, not a count of bits.
constexpr int kLeadCodeBits = 3;
constexpr int kLeadEntries = 3;  // "No Lead" and two lead models
constexpr int kVentricularLeadShift = 2;
constexpr int kLvLeadShift = 4;
// Doctor block.
constexpr std::size_t kAtrialLeadSerial = 10;
// Serial numbers take two bytes, so the offsets step by two. The last one fills bytes 14 and 15,
// and byte 16 of the doctor block stays zero.
constexpr std::size_t kVentricularLeadSerial = 12;
constexpr std::size_t kLvLeadSerial = 14;
// Hospital block.
constexpr std::size_t kLvThreshold = 10;
// Three two-byte impedances behind the single threshold byte fill the hospital block up to its
// last byte, 16.
constexpr std::size_t kAtrialImpedance = 11;
constexpr std::size_t kVentricularImpedance = 13;
constexpr std::size_t kLvImpedance = 15;

constexpr int kMaxAge = 127;
constexpr int kMaxDatePart = 99;  // each part of DD/MM/YY has two digits
constexpr int kMaxByte = 255;
constexpr int kMaxWord = 65535;
constexpr double kTenthsPerVolt = 10.0;

// Offset of the acceptance's first data byte from its status byte (status, n, echo).
constexpr int kReplyDataOffset = 3;

// The result points into the caller's text, so that text must outlive it. Text of blanks alone
// gives an empty view.
std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// The number at the start of a field's text, 0 when it holds none.
double fieldNumber(std::string_view text) { return leadingValue(trimBlanks(text)); }

// Trims before cutting to ten bytes, so leading blanks use up no room. The block must be zeroed
// beforehand, because the bytes behind a shorter name are not touched.
void putText(ImplantInfoBlock& block, std::string_view text) {
    const std::string_view name = trimBlanks(text).substr(0, kImplantTextLength);
    for (std::size_t i = 0; i < name.size(); ++i) block[i] = static_cast<std::uint8_t>(name[i]);
}

// High byte first, as getWord expects: 1234 is stored as 4 and 210 and read back as 256 * 4 + 210.
// The range 0 to 65535 is checked by Encoder::word, not here.
void putWord(ImplantInfoBlock& block, std::size_t at, int value) {
    block[at] = static_cast<std::uint8_t>(value >> 8);
    block[at + 1] = static_cast<std::uint8_t>(value & 0xFF);
}

// Skips zero bytes instead of stopping at the first, so the padding disappears but characters
// behind a gap are still shown.
std::string getText(const ImplantInfoBlock& block) {
    std::string text;
    for (std::size_t i = 0; i < kImplantTextLength; ++i) {
        if (block[i] != 0) text += static_cast<char>(block[i]);
    }
    return text;
}

int getWord(const ImplantInfoBlock& block, std::size_t at) { return 256 * block[at] + block[at + 1]; }

// The callers mask the code to two bits, so it lies in 0 to 3 and 3 is the one value that gives
// none.
std::optional<int> leadEntry(int code) {
    if (code < kLeadEntries) return code;
    return std::nullopt;
}

// Codes the fields, stopping at the first that does not fit.
class Encoder {
public:
    // Keeps a reference: the refusal is stored in the caller's ImplantEncoding, which must outlive
    // the encoder.
    explicit Encoder(ImplantEncoding& out) : out_(out) {}

    bool failed() const { return out_.refusal.has_value(); }

    // A whole number in 0..limit from a field's text; refuses the field otherwise.
    std::optional<int> whole(double value, int limit, const char* box, std::string_view caption) {
        // The first refusal wins; later fields must not overwrite its box and message.
        if (failed()) return std::nullopt;
        // Checked before rounding, so a huge or negative number never reaches the conversion.
        const bool fits = value >= 0.0 && value < limit + 1.0 && roundEven(value) <= limit;
        if (!fits) {
            out_.refusal = ImplantRefusal{box, std::string(caption) + ": " + numberedText(kTextInvalidValue)};
            return std::nullopt;
        }
        return roundEven(value);
    }

    // A threshold in tenths of a volt, written only when above 0.
    void threshold(ImplantInfoBlock& block, std::size_t at, const std::string& text, const char* box,
                   std::string_view caption) {
        // Scaled before rounding: 2.54 V becomes 25.4 and is stored as 25, while 25.6 V becomes
        // 256 and is refused.
        const double tenths = fieldNumber(text) * kTenthsPerVolt;
        if (tenths <= 0) return;
        if (const auto v = whole(tenths, kMaxByte, box, caption)) block[at] = static_cast<std::uint8_t>(*v);
    }

    // A serial number or an impedance in two bytes, written only when above 0.
    // The number is rounded once, so both bytes come from the same whole number.
    void word(ImplantInfoBlock& block, std::size_t at, const std::string& text, const char* box,
              std::string_view caption) {
        const double value = fieldNumber(text);
        if (value <= 0) return;
        if (const auto v = whole(value, kMaxWord, box, caption)) putWord(block, at, *v);
    }

private:
    ImplantEncoding& out_;
};

// Takes the parts around the first and the last slash: "5/12/24" gives 5, 12 and 24. Text with
// fewer than two slashes, or with nothing between them, leaves the three date bytes at zero and is
// not refused.
void encodeDate(Encoder& enc, ImplantInfoBlock& patient, const std::string& shown) {
    const std::size_t first = shown.find('/');
    const std::size_t last = shown.rfind('/');
    if (first == std::string::npos || last < first + 2) return;
    const std::string_view all(shown);
    const double parts[] = {fieldNumber(all.substr(0, first)), fieldNumber(all.substr(first + 1, last - first - 1)),
                            fieldNumber(all.substr(last + 1))};
    const std::size_t at[] = {kImplantDay, kImplantMonth, kImplantYear};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto v = enc.whole(parts[i], kMaxDatePart, "impldt", "Implant Date");
        // Earlier parts may already be in the block at this point; encodeImplantFields discards
        // them with the rest.
        if (!v) return;
        patient[at[i]] = static_cast<std::uint8_t>(*v);
    }
}

}  // namespace

ImplantEncoding encodeImplantFields(const ImplantFields& f) {
    ImplantEncoding out;
    Encoder enc(out);
    ImplantInfoBlock& patient = out.blocks[static_cast<std::size_t>(ImplantBlockKind::Patient)];
    ImplantInfoBlock& doctor = out.blocks[static_cast<std::size_t>(ImplantBlockKind::Doctor)];
    ImplantInfoBlock& hospital = out.blocks[static_cast<std::size_t>(ImplantBlockKind::Hospital)];

    putText(patient, f.pname);
    // An empty age counts as 0 and fits, so the byte is still written and the sex bit is kept.
    if (const auto age = enc.whole(fieldNumber(f.txtAge), kMaxAge, "txtAge", "Age")) {
        patient[kAgeSex] = static_cast<std::uint8_t>(*age | (f.opMale ? kMaleBit : 0));
    }
    // Filled even when a field is refused, since only the blocks are reset then.
    out.impldtShown = std::string(trimBlanks(f.impldt));
    if (!out.impldtShown.empty()) encodeDate(enc, patient, out.impldtShown);
    int leads = 0;
    // A list without a selection adds nothing and so encodes like entry 0. The masks keep the
    // codes from overlapping, so adding equals combining bits: A 1, V 2 and LV 1 give 1 + 8 + 16 =
    // 25.
    if (f.cmbALead) leads += *f.cmbALead & kLeadCodeBits;
    if (f.cmbVLead) leads += (*f.cmbVLead & kLeadCodeBits) << kVentricularLeadShift;
    if (f.cmbLVLead) leads += (*f.cmbLVLead & kLeadCodeBits) << kLvLeadShift;
    patient[kLeadModels] = static_cast<std::uint8_t>(leads);
    enc.threshold(patient, kAtrialThreshold, f.athr, "athr", "A Threshold");
    enc.threshold(patient, kVentricularThreshold, f.vthr, "vthr", "V Threshold");

    putText(doctor, f.drname);
    enc.word(doctor, kAtrialLeadSerial, f.txtAldno, "txtAldno", "A Lead Serial No.");
    enc.word(doctor, kVentricularLeadSerial, f.txtVldno, "txtVldno", "V Lead Serial No.");
    enc.word(doctor, kLvLeadSerial, f.txtLVldno, "txtLVldno", "LV Lead Serial No.");

    putText(hospital, f.hname);
    enc.threshold(hospital, kLvThreshold, f.lvthr, "lvthr", "LV Threshold");
    enc.word(hospital, kAtrialImpedance, f.aimp, "aimp", "A Impedance");
    enc.word(hospital, kVentricularImpedance, f.vimp, "vimp", "V Impedance");
    enc.word(hospital, kLvImpedance, f.lvimp, "lvimp", "LV Impedance");

    // A refusal can come after some bytes were set, so half-filled blocks are dropped. Zeroed
    // blocks look like an empty record, so callers must test `refusal` before sending.
    if (enc.failed()) out.blocks = ImplantBlocks{};
    return out;
}

ImplantFields decodeImplantBlocks(const ImplantBlocks& blocks) {
    const ImplantInfoBlock& patient = blocks[static_cast<std::size_t>(ImplantBlockKind::Patient)];
    const ImplantInfoBlock& doctor = blocks[static_cast<std::size_t>(ImplantBlockKind::Doctor)];
    const ImplantInfoBlock& hospital = blocks[static_cast<std::size_t>(ImplantBlockKind::Hospital)];
    ImplantFields f;
    f.pname = getText(patient);
    f.drname = getText(doctor);
    f.hname = getText(hospital);
    f.txtAge = std::to_string(patient[kAgeSex] & kAgeBits);
    f.opMale = (patient[kAgeSex] & kMaleBit) != 0;
    // The parts are not padded: 5, 12, 24 shows as "5/12/24". Three zero bytes show as "0/0/0",
    // which encodes back to zeros.
    f.impldt = std::to_string(patient[kImplantDay]) + "/" + std::to_string(patient[kImplantMonth]) + "/" +
               std::to_string(patient[kImplantYear]);
    const int leads = patient[kLeadModels];
    f.cmbALead = leadEntry(leads & kLeadCodeBits);
    f.cmbVLead = leadEntry((leads >> kVentricularLeadShift) & kLeadCodeBits);
    f.cmbLVLead = leadEntry((leads >> kLvLeadShift) & kLeadCodeBits);
    // The A and V boxes show the plain number, the LV box the number after its sign blank.
    f.athr = plainNumber(patient[kAtrialThreshold] / kTenthsPerVolt);
    f.vthr = plainNumber(patient[kVentricularThreshold] / kTenthsPerVolt);
    f.lvthr = numberText(hospital[kLvThreshold] / kTenthsPerVolt);
    f.txtAldno = blankNumber(getWord(doctor, kAtrialLeadSerial));
    f.txtVldno = blankNumber(getWord(doctor, kVentricularLeadSerial));
    f.txtLVldno = blankNumber(getWord(doctor, kLvLeadSerial));
    f.aimp = blankNumber(getWord(hospital, kAtrialImpedance));
    f.vimp = blankNumber(getWord(hospital, kVentricularImpedance));
    f.lvimp = blankNumber(getWord(hospital, kLvImpedance));
    return f;
}

namespace {

// Copies the fields block `kind` carries from `from` into `to`; without
// `withChoices` the sex and the lead lists stay.
void copyBlockFields(ImplantBlockKind kind, const ImplantFields& from, ImplantFields& to, bool withChoices) {
    // The split follows the byte layout, not the chamber: the A and V thresholds travel with the
    // patient, the LV threshold and the impedances with the hospital. It must stay in step with
    // encodeImplantFields.
    switch (kind) {
        case ImplantBlockKind::Patient:
            to.pname = from.pname;
            to.txtAge = from.txtAge;
            to.impldt = from.impldt;
            to.athr = from.athr;
            to.vthr = from.vthr;
            if (withChoices) {
                to.opMale = from.opMale;
                to.cmbALead = from.cmbALead;
                to.cmbVLead = from.cmbVLead;
                to.cmbLVLead = from.cmbLVLead;
            }
            break;
        case ImplantBlockKind::Doctor:
            to.drname = from.drname;
            to.txtAldno = from.txtAldno;
            to.txtVldno = from.txtVldno;
            to.txtLVldno = from.txtLVldno;
            break;
        case ImplantBlockKind::Hospital:
            to.hname = from.hname;
            to.lvthr = from.lvthr;
            to.aimp = from.aimp;
            to.vimp = from.vimp;
            to.lvimp = from.lvimp;
            break;
    }
}

}  // namespace

ImplantFields fieldsAfterCutWrite(const ImplantFields& typed, std::size_t written,
                                  const std::optional<ImplantBlocks>& held) {
    ImplantFields shown = typed;
    // Without held blocks these are default fields: empty texts, but also sex male. Passing
    // `held.has_value()` below keeps that default from replacing the typed sex.
    const ImplantFields heldFields = held ? decodeImplantBlocks(*held) : ImplantFields{};
    // Blocks go in enum order, so `written` is also the index of the first one that did not go.
    // With 1, the doctor and hospital fields are replaced; with 3 or more, the typed fields return
    // unchanged.
    for (std::size_t k = written; k < kImplantBlockCount; ++k)
        copyBlockFields(static_cast<ImplantBlockKind>(k), heldFields, shown, held.has_value());
    return shown;
}

telemetry::Request implantReadRequest(const telemetry::PacerAddress& pacer, std::uint8_t block) {
    return telemetry::addressedReadRequest(telemetry::Command::ReadImplantInfo, pacer, block,
                                           static_cast<std::uint8_t>(kImplantBlockSize));
}

telemetry::Request implantWriteRequest(const telemetry::PacerAddress& pacer, std::uint8_t block,
                                       const ImplantInfoBlock& data) {
    return telemetry::addressedWriteRequest(telemetry::Command::WriteBlock, pacer, block, data);
}

std::optional<ImplantInfoBlock> implantBlockFromReply(const telemetry::RxBuffer& rx, int pos, std::uint8_t length) {
    // n counts the echo and the data bytes.
    if (pos < 0 || length < 1 + kImplantBlockSize) return std::nullopt;
    const std::size_t first = static_cast<std::size_t>(pos) + kReplyDataOffset;
    // With `pos` 4 the data are bytes 7 to 23, so the buffer must hold at least 24.
    if (first + kImplantBlockSize > rx.size()) return std::nullopt;
    ImplantInfoBlock block{};
    for (std::size_t i = 0; i < kImplantBlockSize; ++i) block[i] = rx[first + i];
    return block;
}

}  // namespace services
