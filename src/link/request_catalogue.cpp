/*
 * Builds the frames sent to the pacemaker and the interface. Most builders collect a payload in a
 * local vector, header first and then a read step, write step or script, and makeRequest puts the
 * command's code and the payload length in front. The code comes from a constant table indexed by
 * the numeric value of Command. A request that cannot be built comes back with an empty frame,
 * which valid() reports as false. The functions keep no state between calls.
 */
#include "link/request_catalogue.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "link/link_frame.h"
#include "link/reply_extraction.h"
#include "model/model_catalogue.h"

namespace telemetry {

namespace {

using W = WatchdogUse;
constexpr std::uint8_t kScanWide = 97;  // every start whose reason byte lies inside RxBuf
constexpr std::uint8_t kScanRead = 90;  // the interrogation's and the interface reads' bound

// The catalogue, one row per sender kind, in the order of Command.
constexpr std::array<CommandSpec, static_cast<std::size_t>(Command::Count)> kCatalogue = {{
    {Command::ReadImage, "cmd_read", 1, 101, 1, true, kScanRead, W::Restart, 0, {}},
    {Command::ReadImplantInfo, "cmd_read", 1, 100, 1, false, kScanWide, W::Restart, 0, {}},
    {Command::Identify, "cmd_identify", 2, 101, 2, true, kScanRead, W::Restart, 0, {}},
    {Command::WriteParameters, "cmd_write", 4, 60, 4, false, kScanWide, W::Restart, 0, {}},
    {Command::WriteBlock, "cmd_write", 4, 60, 4, false, kScanWide, W::Restart, 0, {}},
    {Command::Stop, "cmd_stop", 6, 101, 6, true, kScanRead, W::Restart, 3, {12, 0, 0}},
    {Command::StopAtDiscovery, "cmd_stop", 6, 50, 6, false, kScanWide, W::Discovery, 3, {12, 0, 0}},
    {Command::ThresholdEnd, "cmd_thr_end", 6, 60, 6, false, kScanWide, W::LeaveAlone, 3, {13, 16, 0}},
    {Command::ReadStatistics, "cmd_read_stat", 7, 150, 7, true, kScanWide, W::Restart, 0, {}},
    {Command::ResetStatistics, "cmd_reset_stat", 8, 50, 8, false, kScanWide, W::Restart, 0, {}},
    {Command::Reset, "cmd_reset", 9, 60, 9, false, kScanWide, W::Restart, 0, {}},
    {Command::ResetCheck, "cmd_reset_check", 10, 60, 10, false, kScanWide, W::Restart, 0, {}},
    {Command::Urgent, "cmd_urgent", 11, 60, 11, false, kScanWide, W::Restart, 0, {}},
    {Command::InterfaceBattery, "cmd_iface_battery", 13, 60, 13, false, kScanRead, W::LeaveAlone, 1, {28}},
    {Command::InterfaceVersion, "cmd_iface_version", 14, 60, 14, false, kScanRead, W::LeaveAlone, 1, {11}},
    {Command::MarkerOn, "cmd_marker_on", 17, 60, 17, true, kScanWide, W::Restart, 0, {}},
    {Command::StopConfirm, "cmd_stop_confirm", 18, 101, 18, true, kScanRead, W::Restart, 1, {11}},
    {Command::StopConfirmAtDiscovery, "cmd_stop_confirm", 18, 50, 18, false, kScanWide, W::Discovery, 1, {11}},
    {Command::GainUp, "cmd_gain_up", 20, 60, 20, false, kScanWide, W::LeaveAlone, 2, {44, 241}},
    {Command::GainDown, "cmd_gain_down", 21, 60, 21, false, kScanWide, W::LeaveAlone, 2, {44, 242}},
    {Command::MarkerOff, "cmd_marker_off", 24, 60, 24, true, kScanWide, W::Restart, 3, {12, 0, 0}},
    {Command::TempStart, "cmd_temp_start", 25, 70, 25, true, kScanWide, W::Restart, 0, {}},
    {Command::TempEnd, "cmd_temp_end", 26, 50, 26, false, kScanWide, W::Restart, 3, {12, 0, 0}},
    {Command::ThresholdStep, "cmd_thr_step", 27, 60, 27, true, kScanWide, W::Restart, 0, {}},
    {Command::TempEndDual, "cmd_temp_end_dual", 29, 50, 29, false, kScanWide, W::Restart, 3, {12, 0, 0}},
    {Command::SetClock, "cmd_set_clock", 97, 60, 97, true, kScanWide, W::Restart, 0, {}},
    {Command::ReadClock, "cmd_read_clock", 98, 60, 98, true, kScanWide, W::Restart, 0, {}},
    {Command::Impedance, "cmd_impedance", 100, 100, 100, true, kScanWide, W::Restart, 0, {}},
    {Command::Activity, "cmd_activity", 101, 60, 101, false, kScanWide, W::Restart, 0, {}},
    {Command::PrinterText, "cmd_prn_text", 0xF5, 6, 0xF5, false, kScanWide, W::LeaveAlone, 0, {}},
    {Command::PrinterGraph, "cmd_prn_graph", 0xF6, 6, 0xF6, false, kScanWide, W::LeaveAlone, 0, {}},
    {Command::PrinterEnd, "cmd_prn_end", 0xF7, 0, 0, false, kScanWide, W::LeaveAlone, 1, {1}},
}};

// commandSpec indexes by enum value, so a swapped pair of rows would send one command under
// another's code. A forgotten row is caught too: the array is sized by Command::Count, so its
// unfilled last element would have id 0 at index 31.
constexpr bool catalogueInOrder() {
    for (std::size_t i = 0; i < kCatalogue.size(); ++i)
        if (static_cast<std::size_t>(kCatalogue[i].id) != i) return false;
    return true;
}
static_assert(catalogueInOrder(), "catalogue rows must follow the order of Command");

constexpr std::uint8_t kStepOpening[] = {1, 1, 1, 0xF4};
constexpr std::uint8_t kStepRead = 2;
constexpr std::uint8_t kStepWrite = 1;
// Ends both BlockWrite and resetRequest; the byte ahead of it differs, 54 for a write and 151 for
// a reset.
constexpr std::uint8_t kClosingGroup[] = {3, 1, 5, 1, 6};
constexpr std::uint8_t kClosingMarker = 54;

// The fixed script urgent programming sends to models without a default set.
constexpr std::uint8_t kUrgentScript[] = {16, 75, 1, 1, 1, 0xF4, 76, 1,  1, 1, 0xF4, 54, 3,  1, 37,
                                          67, 22, 5, 1, 6, 6,    27, 30, 1, 5, 1,    6,  19, 0, 0};

constexpr std::uint8_t kResetCheckBlock = 28;
constexpr std::uint8_t kResetCheckCount = 14;
constexpr std::uint8_t kStatisticsResetBlock = 85;
constexpr std::uint8_t kActivityBlock = 122;

// A temporary array may be passed, as it lives until the call has copied it. The bytes must not
// lie in `out` itself, because the insert can reallocate it.
void append(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

bool isOneOf(int value, std::initializer_list<int> set) {
    for (int v : set)
        if (v == value) return true;
    return false;
}

}  // namespace

// An id at or past Count gets row 0, ReadImage, so the reference is valid for any value and stays
// so for the whole run.
const CommandSpec& commandSpec(Command id) {
    const auto i = static_cast<std::size_t>(id);
    return kCatalogue[i < kCatalogue.size() ? i : 0];
}

std::span<const CommandSpec> commandCatalogue() { return kCatalogue; }

// Skips the code and length bytes and compares the five opening bytes. The smallest match is 2 + 5
// + 3 = 10 bytes, leaving room for type and serial, and the size test must come first so that the
// comparison stays inside the frame. The type-only write form differs in the fifth byte, 1 instead
// of 3.
bool Request::addressed() const {
    constexpr std::uint8_t kAddressed[] = {39, 3, 3, 5, 3};
    return frame.size() >= 2 + std::size(kAddressed) + 3 && std::equal(std::begin(kAddressed), std::end(kAddressed),
                                                                       frame.begin() + 2);
}

// Lists the exceptions, so a command added to the enum counts as reaching the pacemaker until it
// is named here. Stop and StopAtDiscovery send identical bytes; only the id tells them apart.
bool reachesPacemaker(Command id) {
    switch (id) {
        case Command::StopAtDiscovery:
        case Command::StopConfirmAtDiscovery:
        case Command::InterfaceBattery:
        case Command::InterfaceVersion:
        case Command::GainUp:
        case Command::GainDown:
        case Command::PrinterText:
        case Command::PrinterGraph:
        case Command::PrinterEnd:
        case Command::Count:
            return false;
        default:
            return true;
    }
}

// The echo is not compared here, only length and status. With the battery rule, status 4 with n =
// 2 is taken, while status 4 with n = 5 or status 5 with n = 2 is passed over.
bool ReplyRule::takes(std::uint8_t status, std::uint8_t n) const {
    if (length != 0 && n != length) return false;
    switch (status) {
        case kStatusData:
            return data;
        case kStatusAccepted:
            return accepted;
        case kStatusRefused:
            return refused;
        default:
            return false;
    }
}

// Commands not named here get the defaults: status 4 or 5 in any length, never status 3.
ReplyRule replyRule(Command id) {
    constexpr ReplyRule kAcceptanceOnly{false, true, false, 0};
    switch (id) {
        case Command::ReadStatistics:  // the counters come in frames of status 3 and 4
        case Command::TempStart:       // status 3 tells that the program runs
            return ReplyRule{true, true, true, 0};
        case Command::InterfaceBattery:  // 04 02 0D b
            return ReplyRule{false, true, false, 2};
        case Command::InterfaceVersion:  // 04 05 0E model version serial-high serial-low
            return ReplyRule{false, true, false, 5};
        case Command::GainUp:
        case Command::GainDown:
        case Command::Stop:
        case Command::StopAtDiscovery:
        case Command::StopConfirm:
        case Command::StopConfirmAtDiscovery:
            return kAcceptanceOnly;
        default:
            return ReplyRule{};
    }
}

namespace ReqHeader {
// Request::addressed recognises these first five bytes, so the two must change together.
void addressed(std::vector<std::uint8_t>& out, const PacerAddress& pacer) {
    append(out, std::array<std::uint8_t, 8>{39, 3, 3, 5, 3, pacer.type, pacer.serHi, pacer.serLo});
}
void typeOnlyRead(std::vector<std::uint8_t>& out, std::uint8_t type) {
    append(out, std::array<std::uint8_t, 6>{39, 2, 3, 5, 1, type});
}
void typeOnlyWrite(std::vector<std::uint8_t>& out, std::uint8_t type) {
    append(out, std::array<std::uint8_t, 6>{39, 3, 3, 5, 1, type});
}
void identification(std::vector<std::uint8_t>& out) { append(out, std::array<std::uint8_t, 3>{39, 2, 3}); }
}  // namespace ReqHeader

// Appends seven bytes; block 0x9C with count 14 gives 1 1 1 F4 9C 2 14.
void BlockRead(std::vector<std::uint8_t>& out, std::uint8_t block, std::uint8_t count) {
    append(out, kStepOpening);
    append(out, std::array<std::uint8_t, 3>{block, kStepRead, count});
}

// The data length goes out three times as a single byte, so `data` must stay below 256 bytes. Two
// bytes A B for block 99 with check code 17 give 1 1 1 F4 99 1 2 1 F4 A B 3 2 4 17 2 1 1 1 F4 54 3
// 1 5 1 6, which is 24 + 2 bytes.
void BlockWrite(std::vector<std::uint8_t>& out, std::uint8_t block, std::span<const std::uint8_t> data,
                std::uint8_t checkCode) {
    const auto count = static_cast<std::uint8_t>(data.size());
    append(out, kStepOpening);
    append(out, std::array<std::uint8_t, 5>{block, kStepWrite, count, 1, 0xF4});
    append(out, data);
    append(out, std::array<std::uint8_t, 5>{3, count, 4, checkCode, count});
    append(out, kStepOpening);
    out.push_back(kClosingMarker);
    append(out, kClosingGroup);
}

// The size is tested before it is narrowed to the length byte. An empty payload still yields a
// two-byte frame that counts as valid, so a builder that fails must return an empty frame itself
// rather than pass nothing on.
Request makeRequest(Command id, std::span<const std::uint8_t> payload) {
    Request r;
    r.command = id;
    if (payload.size() > kMaxTxPayload) return r;
    r.frame.reserve(payload.size() + 2);
    r.frame.push_back(commandSpec(id).code);
    r.frame.push_back(static_cast<std::uint8_t>(payload.size()));
    append(r.frame, payload);
    return r;
}

Request fixedRequest(Command id) {
    const CommandSpec& row = commandSpec(id);
    // Without this test a command with no fixed payload would leave as a valid frame of code and
    // length 0. Stop, with three fixed bytes, becomes 6 3 12 0 0.
    if (row.fixedLength == 0) {
        Request none;
        none.command = id;
        return none;
    }
    return makeRequest(id, std::span<const std::uint8_t>(row.fixed, row.fixedLength));
}

// The code lists do not overlap, so their order is free. Code 28 reads 25 bytes of block 0x1C;
// code 10 is in no list and falls through to block 0x9C with previousCount.
ReadBlock interrogationBlock(std::uint8_t telemetryCode, std::uint8_t previousCount) {
    const int c = telemetryCode;
    if (c == 14) return {kBlockIdentityOld, 9};
    if (isOneOf(c, {6, 7, 8, 9, 26})) return {kBlockIdentityOld, 12};
    if (c == 46) return {kBlockIdentityOld, 14};
    if (isOneOf(c, {12, 24})) return {kBlockIdentityNew, 16};
    if (isOneOf(c, {13, 25, 27, 29, 30})) return {kBlockIdentityNew, 14};
    if (isOneOf(c, {16, 19, 21, 28})) return {kBlockIdentityNew, 25};
    return {kBlockIdentityOld, previousCount};
}

// The first test that holds decides, so reordering changes the result for any model code that
// satisfies two of them. A code that satisfies none gets 7.
std::uint8_t programmingCount(int modelCode) {
    const auto m = static_cast<std::int16_t>(modelCode);
    if (isOlderDual(m) || isSingleRate(m)) return 11;
    if (isSingleWithAutoMeasure(m)) return 12;
    if (usesTrevMLayout(m)) return 10;
    if (isDualRate(m)) return 15;
    if (isNewerFamily(m)) return 24;
    return 7;
}

// Zero is not an error: urgentRequest takes it as the choice of the fixed script.
std::uint8_t urgentCount(int modelCode) {
    const auto m = static_cast<std::int16_t>(modelCode);
    if (isDualRate(m)) return 15;
    if (isOlderDual(m)) return 11;
    return 0;
}

// For code 46 the payload is 6 + 7 bytes and the frame reads 1 13 39 2 3 5 1 46 1 1 1 F4 9C 2 14.
Request readImageRequest(std::uint8_t telemetryCode, std::uint8_t previousCount) {
    const ReadBlock rb = interrogationBlock(telemetryCode, previousCount);
    std::vector<std::uint8_t> p;
    ReqHeader::typeOnlyRead(p, telemetryCode);
    BlockRead(p, rb.block, rb.count);
    return makeRequest(Command::ReadImage, p);
}

// Carries neither type nor serial, so it can be built before any pacemaker is known.
Request identifyRequest() {
    std::vector<std::uint8_t> p;
    ReqHeader::identification(p);
    return makeRequest(Command::Identify, p);
}

Request programmingRequest(const PacerAddress& pacer, int modelCode, std::span<const std::uint8_t> paraImage) {
    const std::size_t count = programmingCount(modelCode);
    // Must precede subspan, which is undefined past the end of the image. With a count of 15 the
    // image needs 34 bytes, and bytes 19 to 33 are sent.
    if (paraImage.size() < kImageParamStart + count) return Request{Command::WriteParameters, {}};
    std::vector<std::uint8_t> p;
    ReqHeader::addressed(p, pacer);
    BlockWrite(p, kBlockParameters, paraImage.subspan(kImageParamStart, count), kCheckCodeWrite);
    return makeRequest(Command::WriteParameters, p);
}

Request urgentRequest(std::uint8_t pacerType, int modelCode, std::span<const std::uint8_t> paraImage) {
    const std::size_t count = urgentCount(modelCode);
    // The script goes out as it stands; neither the image nor pacerType is looked at, so an empty
    // image is no obstacle on this path.
    if (count == 0) return makeRequest(Command::Urgent, kUrgentScript);
    if (paraImage.size() < kImageParamStart + count) return Request{Command::Urgent, {}};
    std::vector<std::uint8_t> p;
    ReqHeader::typeOnlyWrite(p, pacerType);
    BlockWrite(p, kBlockParameters, paraImage.subspan(kImageParamStart, count), kCheckCodeUrgent);
    return makeRequest(Command::Urgent, p);
}

// Every model gets the complete check: a type-only read of block 28, count 14.
Request resetCheckRequest(std::uint8_t pacerType) {
    std::vector<std::uint8_t> p;
    ReqHeader::typeOnlyRead(p, pacerType);
    BlockRead(p, kResetCheckBlock, kResetCheckCount);
    return makeRequest(Command::ResetCheck, p);
}

// The payload is always 28 bytes: 8 of header, then 4 + 6 + 4 + 1 + 5 of script.
Request resetRequest(const PacerAddress& pacer) {
    std::vector<std::uint8_t> p;
    ReqHeader::addressed(p, pacer);
    append(p, kStepOpening);
    append(p, std::array<std::uint8_t, 6>{kBlockResetScript, 3, 1, 5, 1, kBlockResetScript});
    append(p, kStepOpening);
    p.push_back(kBlockResetScript);
    append(p, kClosingGroup);
    return makeRequest(Command::Reset, p);
}

// `id` selects only the catalogue row; block and count are not matched against it, so the caller
// must pair them.
Request addressedReadRequest(Command id, const PacerAddress& pacer, std::uint8_t block, std::uint8_t count) {
    std::vector<std::uint8_t> p;
    ReqHeader::addressed(p, pacer);
    BlockRead(p, block, count);
    return makeRequest(id, p);
}

// The payload is 32 bytes longer than `data`, and makeRequest holds that total against
// kMaxTxPayload.
Request addressedWriteRequest(Command id, const PacerAddress& pacer, std::uint8_t block,
                              std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> p;
    ReqHeader::addressed(p, pacer);
    BlockWrite(p, block, data, kCheckCodeWrite);
    return makeRequest(id, p);
}

Request addressedScriptRequest(Command id, const PacerAddress& pacer, std::span<const std::uint8_t> script) {
    std::vector<std::uint8_t> p;
    ReqHeader::addressed(p, pacer);
    append(p, script);
    return makeRequest(id, p);
}

// The year travels as one byte, 2024 as 24, so it must lie from 2000 to 2255. The six fields go
// out from second to year, unconverted otherwise.
Request setClockRequest(const PacerAddress& pacer, const PacerClock& clock) {
    const std::array<std::uint8_t, 6> data = {clock.second, clock.minute, clock.hour,
                                              clock.day,    clock.month,  static_cast<std::uint8_t>(clock.year - 2000)};
    return addressedWriteRequest(Command::SetClock, pacer, kBlockClockWrite, data);
}

Request readClockRequest(const PacerAddress& pacer) {
    return addressedReadRequest(Command::ReadClock, pacer, kBlockClockRead, 6);
}

// After the header come 1 1 1 F4 85 7 0 10, a payload of 16 bytes in all.
Request resetStatisticsRequest(const PacerAddress& pacer) {
    std::vector<std::uint8_t> script(std::begin(kStepOpening), std::end(kStepOpening));
    append(script, std::array<std::uint8_t, 4>{kStatisticsResetBlock, 7, 0, 10});
    return addressedScriptRequest(Command::ResetStatistics, pacer, script);
}

Request activityRequest(const PacerAddress& pacer, int modelCode) {
    // These models get the same bytes BlockRead would append for block 122 and count 2. The others
    // get four bytes without the step opening.
    if (isSingleRateWithSensor(static_cast<std::int16_t>(modelCode))) {
        std::vector<std::uint8_t> script(std::begin(kStepOpening), std::end(kStepOpening));
        append(script, std::array<std::uint8_t, 3>{kActivityBlock, 2, 2});
        return addressedScriptRequest(Command::Activity, pacer, script);
    }
    return addressedScriptRequest(Command::Activity, pacer, std::array<std::uint8_t, 4>{16, 169, 2, 1});
}

}  // namespace telemetry
