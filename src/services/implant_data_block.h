#pragma once
// Patient and implant data kept in the pacemaker's memory (newer family): three
// blocks of 17 bytes (`ImplantInfoBlock`: patient, doctor, hospital), read
// with cmd_read as blocks 216 to 218 and written with cmd_write as blocks 219
// to 221; the coding between the Implant Data window's fields and the bytes;
// the requests; the block an acceptance carries.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "link/link_frame.h"
#include "link/request_catalogue.h"

namespace services {

inline constexpr std::size_t kImplantBlockSize = 17;
using ImplantInfoBlock = std::array<std::uint8_t, kImplantBlockSize>;

// The three blocks in the order they are read and written.
enum class ImplantBlockKind : std::uint8_t { Patient, Doctor, Hospital };
inline constexpr std::size_t kImplantBlockCount = 3;
using ImplantBlocks = std::array<ImplantInfoBlock, kImplantBlockCount>;

// Block numbers, by kind.
inline constexpr std::array<std::uint8_t, kImplantBlockCount> kImplantReadBlock = {216, 217, 218};
inline constexpr std::array<std::uint8_t, kImplantBlockCount> kImplantWriteBlock = {219, 220, 221};

// Longest text field: names are padded with zero bytes to this length.
inline constexpr std::size_t kImplantTextLength = 10;

// The window's fields as plain data, named after their controls. Texts are
// what the boxes hold, the names as bytes of the ANSI code page; a lead list
// holds the index of its selected entry (0 "No Lead", 1 and 2 the lead
// models), none when nothing is selected.
struct ImplantFields {
    std::string pname;                                 // patient name
    std::string drname;                                // doctor's name
    std::string hname;                                 // hospital
    std::string txtAge;                                // age in years
    bool opMale = true;                                // sex: male (opMale) or female (opFemale)
    std::string impldt;                                // implant date, DD/MM/YY
    std::optional<int> cmbALead, cmbVLead, cmbLVLead;  // lead model per chamber
    std::string athr, vthr, lvthr;                     // pacing thresholds in volts
    std::string txtAldno, txtVldno, txtLVldno;         // lead serial numbers
    std::string aimp, vimp, lvimp;                     // lead impedances in ohms
    bool operator==(const ImplantFields&) const = default;
};

// A field whose number does not fit its byte or bytes, found before anything
// is sent: the box (its object name) and the message.
struct ImplantRefusal {
    std::string box;
    std::string message;
};

struct ImplantEncoding {
    ImplantBlocks blocks{};
    std::string impldtShown;  // the implant date as the box shows it after a Write (trimmed)
    std::optional<ImplantRefusal> refusal;
};

// Codes the fields into the three blocks. Numbers are read from the start of
// their text and rounded half to even; a number that does not fit its field
// (age 0-127, a date part 0-99, a threshold up to 25.5 V, a serial number or
// impedance up to 65535) refuses the whole write.
ImplantEncoding encodeImplantFields(const ImplantFields& fields);

// The fields a Read fills from the three blocks. A lead code that the list
// does not hold (3) leaves that list unchanged: its field is none.
ImplantFields decodeImplantBlocks(const ImplantBlocks& blocks);

// The fields a write that stopped after its first `written` blocks leaves
// shown: those blocks' fields as typed; every other block's fields as the
// pacemaker holds them (`held`: the blocks last read or written), or, with
// none known, their texts emptied (the sex and the lead lists, which cannot
// show "unknown", stay as they are).
ImplantFields fieldsAfterCutWrite(const ImplantFields& typed, std::size_t written,
                                  const std::optional<ImplantBlocks>& held);

// cmd_read of one block (216, 217, 218) and cmd_write of one block (219,
// 220, 221) for the pacemaker in use.
telemetry::Request implantReadRequest(const telemetry::PacerAddress& pacer, std::uint8_t block);
telemetry::Request implantWriteRequest(const telemetry::PacerAddress& pacer, std::uint8_t block,
                                       const ImplantInfoBlock& data);

// The 17 bytes an acceptance at `pos` of length n carries after its echo;
// none when n is too short for them or the bytes reach past RxBuf.
std::optional<ImplantInfoBlock> implantBlockFromReply(const telemetry::RxBuffer& rx, int pos, std::uint8_t length);

}  // namespace services
