// Random wand input, cut into random reads, to the frame scanner of temporary
// programming and to the stream's reading of the same frames (the stream the
// link records, with the machine's frames as its requests), and its frames
// (of every length) with random user actions, commands, deadlines, answers,
// programs found running and identifications to the state machine, each told
// who took what it follows by the one reading of that stream. Nothing may
// read outside its input, and the machine sends a start only from a press of
// Program and an end frame only after its pause.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "link/answer_order.h"
#include "link/link_frame.h"
#include "link/stream_record.h"
#include "link/temporary_frames.h"
#include "services/temporary_programming.h"
#include "services/temporary_status.h"

using namespace services;

namespace {

void check(const std::vector<TempAction>& actions, bool fromStartOrAnswer, bool fromPause) {
    for (const TempAction& a : actions) {
        if (a.kind != TempAction::Kind::Send) continue;
        if (a.request.frame.empty()) std::abort();
        const std::uint8_t type = a.request.frame[0];
        if (type == 25 && !fromStartOrAnswer) std::abort();
        if ((type == 26 || type == 29) && !fromPause) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    SoundFrameScanner scanner;
    TemporaryProgramming machine;
    TempStartInput start;
    start.modelCode = 28;
    start.modeIndex = 8;  // DDD
    start.rate = defaultTemporaryRate(start.modelCode);
    telemetry::StreamRecord record;
    std::int64_t moment = 0;
    std::uint64_t lastSent = 0;
    const telemetry::StreamRecord::StatusesOf statusesOf =
        [&machine](const std::optional<telemetry::PacerAddress>& named) { return machine.statusesOf(named); };
    // The machine's actions checked, the frames it sends recorded as requests.
    const auto run = [&](const std::vector<TempAction>& actions, bool fromStartOrAnswer, bool fromPause) {
        check(actions, fromStartOrAnswer, fromPause);
        for (const TempAction& a : actions)
            if (a.kind == TempAction::Kind::Send)
                lastSent = record.noteRequest(a.request.command, start.pacer, true, ++moment);
    };
    const auto feed = [&](std::span<const std::uint8_t> bytes) {
        record.noteRead(bytes, statusesOf, ++moment);
        for (const SoundFrame& f : scanner.feed(bytes)) {
            if (f.payload.size() > 255) std::abort();  // a frame's length fits its length byte
            temporaryStatus(f);
            run(machine.frame(f), false, false);
        }
        telemetry::temporaryStatusesIn(bytes);
    };
    // Who answers an identification: the program's pacemaker, another of a
    // known model, one of no model, or nobody.
    const auto who = [&](std::uint8_t pick) -> std::optional<telemetry::PacerAddress> {
        switch (pick % 4) {
            case 0:
                return start.pacer;
            case 1:
                return telemetry::PacerAddress{28, 0x03, 0x09};
            case 2:
                return telemetry::PacerAddress{0xEE, 0x00, 0x01};
            default:
                return std::nullopt;
        }
    };
    std::size_t i = 0;
    while (i < size) {
        const std::uint8_t op = data[i++];
        switch (op % 9) {
            case 0:
                run(machine.start(start), true, false);
                break;
            case 1:
                run(machine.deadlinePassed(), false, false);
                break;
            case 2:
                run(machine.pauseOver(), false, true);
                break;
            case 3:
                run(machine.answer(op / 8 % 3), true, false);
                break;
            case 4:
                run(machine.userEnd(), false, false);
                break;
            case 5: {
                const TempCloser closers[] = {TempCloser::Window, TempCloser::Program, TempCloser::Command,
                                              TempCloser::Urgent};
                run(machine.closeRequested(closers[op / 8 % 4]), false, false);
                break;
            }
            case 6:
                switch (op / 8 % 4) {
                    case 0:  // the link lost
                        record.noteLinkLost(++moment);
                        run(machine.linkLost(), false, false);
                        break;
                    case 1:  // the link lost, and the interface back at once
                        record.noteLinkLost(++moment);
                        run(machine.linkLost(), false, false);
                        run(machine.linkBack(), false, false);
                        break;
                    case 2:  // a program's statuses in the stream, and who is under the wand
                        run(machine.adoptRunning(), false, false);
                        run(machine.identified(who(op / 32)), false, false);
                        break;
                    default: {
                        // An identification answered, and who took what it
                        // follows as the stream tells; the interface found
                        // by a command.
                        const std::optional<telemetry::PacerAddress> named = who(op / 32);
                        record.noteRequest(telemetry::Command::Identify, std::nullopt, (op & 64) != 0, ++moment);
                        if (named) {
                            const std::vector<std::uint8_t> naming = {4, 4, 2, named->type, named->serHi, named->serLo};
                            const std::string wire = telemetry::wireForm(naming);
                            record.noteRead(std::span(reinterpret_cast<const std::uint8_t*>(wire.data()), wire.size()),
                                            statusesOf, ++moment);
                        } else {
                            record.noteUnanswered(record.lastRequest(), ++moment);
                        }
                        const telemetry::TakerVerdict taken =
                            telemetry::whoTook(record.items(), lastSent, start.pacer, (op & 1) != 0);
                        run(machine.identified(named, false, false, taken), false, false);
                        machine.linkUp();
                    }
                }
                break;
            case 7: {
                // A read of up to 31 raw bytes.
                const std::size_t n = std::min<std::size_t>(op / 8, size - i);
                feed(std::span<const std::uint8_t>(data + i, n));
                i += n;
                break;
            }
            default: {
                // A sound frame the wand might send: status, echo, reason, end mark from the input,
                // of 1 to 4 payload bytes.
                if (size - i < 3) return 0;
                const std::uint8_t status = static_cast<std::uint8_t>(3 + data[i] % 3);
                const std::uint8_t echoes[] = {25, 25, 26, 29, data[i + 1]};
                const std::uint8_t n = static_cast<std::uint8_t>(1 + (data[i] >> 5 & 3));
                std::vector<std::uint8_t> logical = {
                    status, n, echoes[data[i + 1] % 5], data[i + 2], static_cast<std::uint8_t>(data[i] & 0x80 ? 36 : 0),
                    0};
                logical.resize(2 + n);
                i += 3;
                const std::string wire = telemetry::wireForm(logical);
                feed(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(wire.data()), wire.size()));
            }
        }
        machine.view(op & 1);
    }
    // Every request of the stream is read, whatever came.
    for (std::uint64_t request = 1; request <= record.lastRequest(); ++request) {
        const telemetry::TakerVerdict v = telemetry::whoTook(record.items(), request, start.pacer, request % 2 == 1);
        if (v.known() && !v.taker) std::abort();
        if (record.items().size() > telemetry::StreamRecord::kMostItems) std::abort();
    }
    return 0;
}
