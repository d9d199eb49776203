#pragma once
// Every request the program sends: the catalogue of command codes with how
// many received bytes each sender waits for and which echo answers it, the
// payload pieces of pacemaker requests (addressing header, block read, block
// write), and one builder per request.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace telemetry {

// One row of the catalogue. Some codes appear in more than one row because
// their senders wait for different amounts of input.
enum class Command : std::uint8_t {
    ReadImage,         // cmd_read: interrogation read of the parameter block
    ReadImplantInfo,   // cmd_read: implant information blocks 219 to 221
    Identify,          // cmd_identify
    WriteParameters,   // cmd_write: programming
    WriteBlock,        // cmd_write: implant information, first threshold step
    Stop,              // cmd_stop while a command polls
    StopAtDiscovery,   // cmd_stop during interface discovery
    ThresholdEnd,      // cmd_thr_end
    ReadStatistics,    // cmd_read_stat
    ResetStatistics,   // cmd_reset_stat
    Reset,             // cmd_reset
    ResetCheck,        // cmd_reset_check
    Urgent,            // cmd_urgent
    InterfaceBattery,  // cmd_iface_battery
    InterfaceVersion,  // cmd_iface_version
    MarkerOn,          // cmd_marker_on
    StopConfirm,       // cmd_stop_confirm while a command polls
    StopConfirmAtDiscovery,
    GainUp,         // cmd_gain_up
    GainDown,       // cmd_gain_down
    MarkerOff,      // cmd_marker_off
    TempStart,      // cmd_temp_start
    TempEnd,        // cmd_temp_end
    ThresholdStep,  // cmd_thr_step
    TempEndDual,    // cmd_temp_end_dual
    SetClock,       // cmd_set_clock
    ReadClock,      // cmd_read_clock
    Impedance,      // cmd_impedance
    Activity,       // cmd_activity
    PrinterText,    // cmd_prn_text
    PrinterGraph,   // cmd_prn_graph
    PrinterEnd,     // cmd_prn_end
    Count
};

// What a sender does with the link watchdog around its exchange.
// A failing port ends every exchange in the link-loss handling except during
// discovery, which has its own "not found" ending.
enum class WatchdogUse : std::uint8_t {
    Restart,     // pacemaker commands: stopped while polling, re-armed at 10 s on every way out
    LeaveAlone,  // the interface's own short commands and printer frames
    Discovery    // interface discovery: the watchdog is not running yet
};

struct CommandSpec {
    Command id;
    std::string_view name;    // cmd_read ... cmd_prn_end
    std::uint8_t code;        // type byte of the request
    std::uint16_t waitBytes;  // input the sender waits for before reading; 0: no reply awaited
    std::uint8_t replyEcho;   // echo of the answer (status 3, 4 or 5); 0: none
    bool rxCountIsLastIndex;  // sender notes the waiting count minus one as RxCount
    std::uint8_t scanLimit;   // last start position in RxBuf where the answer is looked for
    WatchdogUse watchdog;
    std::uint8_t fixedLength;  // payload length of a request with a fixed payload, else 0
    std::uint8_t fixed[3];     // that fixed payload
};

// The catalogue row of a command (every Command below Count has one).
const CommandSpec& commandSpec(Command id);
// The request goes to the pacemaker under the wand (false for the
// interface's own commands: its battery, version, gain steps, printer
// frames, and the stop exchange of the search for the interface).
bool reachesPacemaker(Command id);
std::span<const CommandSpec> commandCatalogue();

// Which reply frames echoing a command its sender takes as the answer: the
// statuses its scan looks for and, where the sender names it, the answer's
// length n. Every other frame is passed over and the scan goes on, so a frame
// "still in progress" (status 3) ahead of an acceptance is never the answer
// of a command that waits for the acceptance or the refusal.
struct ReplyRule {
    bool data = false;        // status 3: data, or still in progress
    bool accepted = true;     // status 4
    bool refused = true;      // status 5
    std::uint8_t length = 0;  // n of the answer; 0: any
    bool takes(std::uint8_t status, std::uint8_t n) const;
};
// The rule of a command's sender: status 3 answers only the commands whose
// data comes in it (statistics counters, a temporary program's start);
// the interface's battery and version are taken only in their own length,
// its gain steps and the stop exchange only as acceptances.
ReplyRule replyRule(Command id);

// A request ready to be closed and sent: its logical frame (type, n, payload;
// closeFrame adds the CRC) and the catalogue row that says how to poll for it.
// An empty frame means the request could not be built.
struct Request {
    Command command = Command::Count;
    std::vector<std::uint8_t> frame;
    bool valid() const { return frame.size() >= 2; }
    // The request carries the addressed header (ReqHeader::addressed): only
    // the pacemaker of that telemetry code and serial takes it.
    bool addressed() const;
};

// The pacemaker a request is addressed to.
struct PacerAddress {
    std::uint8_t type = 0;     // PacerType, the telemetry code
    std::uint8_t serHi = 255;  // PacerSerHi (255, 255: none identified)
    std::uint8_t serLo = 255;  // PacerSerLo
    bool operator==(const PacerAddress&) const = default;
};

// ReqHeader in its four forms.
namespace ReqHeader {
void addressed(std::vector<std::uint8_t>& out, const PacerAddress& pacer);  // 39 3 3 5 3 type hi lo
void typeOnlyRead(std::vector<std::uint8_t>& out, std::uint8_t type);       // 39 2 3 5 1 type
void typeOnlyWrite(std::vector<std::uint8_t>& out, std::uint8_t type);      // 39 3 3 5 1 type
void identification(std::vector<std::uint8_t>& out);                        // 39 2 3
}  // namespace ReqHeader

// Check codes closing a block write.
constexpr std::uint8_t kCheckCodeWrite = 17;
constexpr std::uint8_t kCheckCodeUrgent = 15;

// One read step: 1 1 1 F4 block 2 count.
void BlockRead(std::vector<std::uint8_t>& out, std::uint8_t block, std::uint8_t count);
// One write step with its closing group, 24 + data.size() bytes.
void BlockWrite(std::vector<std::uint8_t>& out, std::uint8_t block, std::span<const std::uint8_t> data,
                std::uint8_t checkCode = kCheckCodeWrite);

// Request with type byte and length from a finished payload; invalid when the
// payload does not fit the transmit buffer.
Request makeRequest(Command id, std::span<const std::uint8_t> payload);
// A request whose payload the catalogue fixes (stop, confirmations, interface
// commands, temporary-programming end frames, printer end).
Request fixedRequest(Command id);

// Memory blocks.
constexpr std::uint8_t kBlockIdentityOld = 0x9C;
constexpr std::uint8_t kBlockIdentityNew = 0x1C;
constexpr std::uint8_t kBlockParameters = 99;
constexpr std::uint8_t kBlockResetScript = 151;
constexpr std::uint8_t kBlockClockRead = 209;
constexpr std::uint8_t kBlockClockWrite = 210;
constexpr std::uint8_t kImplantInfoCount = 17;

// Block and count of the interrogation read for a telemetry code; a code
// without its own row reads block 0x9C with the count of the previous attempt.
struct ReadBlock {
    std::uint8_t block;
    std::uint8_t count;
};
ReadBlock interrogationBlock(std::uint8_t telemetryCode, std::uint8_t previousCount);

// Number of parameter bytes programming writes for a model code.
std::uint8_t programmingCount(int modelCode);
// Number of parameter bytes urgent programming writes; 0 for model codes that
// send the fixed urgent script instead.
std::uint8_t urgentCount(int modelCode);

// Where the parameter bytes start in the parameter image.
constexpr std::size_t kImageParamStart = 19;

// Builders of the pacemaker requests.
Request readImageRequest(std::uint8_t telemetryCode, std::uint8_t previousCount);
Request identifyRequest();
// Invalid when the image holds fewer than 19 + count bytes.
Request programmingRequest(const PacerAddress& pacer, int modelCode, std::span<const std::uint8_t> paraImage);
Request urgentRequest(std::uint8_t pacerType, int modelCode, std::span<const std::uint8_t> paraImage);
Request resetCheckRequest(std::uint8_t pacerType);
Request resetRequest(const PacerAddress& pacer);
// A block read or write addressed to the identified pacemaker, for the
// commands of the other windows (clock, implant information, statistics ...).
Request addressedReadRequest(Command id, const PacerAddress& pacer, std::uint8_t block, std::uint8_t count);
Request addressedWriteRequest(Command id, const PacerAddress& pacer, std::uint8_t block,
                              std::span<const std::uint8_t> data);
// An addressed request whose script after the header the caller supplies.
Request addressedScriptRequest(Command id, const PacerAddress& pacer, std::span<const std::uint8_t> script);

// Clock as the pacemaker keeps it.
struct PacerClock {
    std::uint8_t second, minute, hour, day, month;
    int year;  // full year; sent as year - 2000
};
Request setClockRequest(const PacerAddress& pacer, const PacerClock& clock);
Request readClockRequest(const PacerAddress& pacer);
Request resetStatisticsRequest(const PacerAddress& pacer);
Request activityRequest(const PacerAddress& pacer, int modelCode);

}  // namespace telemetry
