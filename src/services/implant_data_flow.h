#pragma once
// The Read and Write of the Implant Data window as step machines: each sends
// the three blocks one after another and stops at the first block that fails.
// A Write keeps the 17 bytes of every block from the moment it was coded, so
// a Retry sends exactly the same frame again and nothing a reply carried can
// reach the implant. Log entries are of type 0 in the newer family's log.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "commands/command_outcome.h"
#include "link/answer_order.h"
#include "link/request_catalogue.h"
#include "services/implant_data_block.h"
#include "services/service_exchange_step.h"

namespace services {

// Numbered texts of the implant-data commands.
inline constexpr int kTextError = 130;             // "Error"
inline constexpr int kTextWritingInfoOk = 162;     // "Writing Info OK"
inline constexpr int kTextReadingInfoError = 203;  // "Reading Info Error"
inline constexpr int kTextWritingInfoError = 214;  // "Writing Info Error"

// "Reading Info OK" and "Reading Error", as the read shows and logs them.
std::string implantReadOkText();
std::string implantReadErrorText();

// Told when a move of the wand stopped a write to `pacer` after `written` of
// its blocks (1 or 2) were accepted (a running program's statuses came, or a
// block was refused as not its pacemaker's), once an identification named
// `under` (none: nobody answered it). Which blocks went, and which did not.
std::string cutWriteText(const std::optional<telemetry::NamedUnderWand>& under, const telemetry::PacerAddress& pacer,
                         std::size_t written);
// Said when a block after the first was refused as not interrogated, by the
// pacemaker meant or by another one the identification after the refusal did
// not name (`written` blocks accepted before): which blocks went, and which
// did not.
std::string stoppedWriteText(const telemetry::PacerAddress& pacer, std::size_t written);
// Said once urgent programming is over when it cut a write to `pacer` after
// `written` of its blocks (0 to 2) were accepted: which blocks went, and which
// did not.
std::string urgentCutWriteText(const telemetry::PacerAddress& pacer, std::size_t written);
// Told when the link to the wand was lost during a write to `pacer` after
// `written` of its blocks were accepted: which blocks went, which one may
// have gone (its request went out and its answer was cut off:
// `nextMayHaveGone`), and which did not. A given `why` says instead what
// stopped the write (the wand took nothing, or only part, of a block).
std::string lostWriteText(const telemetry::PacerAddress& pacer, std::size_t written, bool nextMayHaveGone,
                          const std::string& why = "The link to the wand was lost");

class ImplantReadRun {
public:
    explicit ImplantReadRun(const telemetry::PacerAddress& pacer) : pacer_(pacer) {}

    // The read of the block now due.
    telemetry::Request request() const;
    std::uint8_t block() const { return kImplantReadBlock[index_]; }

    // `data`: the block an acceptance carries (implantBlockFromReply); an
    // acceptance without it counts as a damaged reply.
    ExchangeStep reply(commands::ReplySeen seen, const std::optional<ImplantInfoBlock>& data);
    ExchangeStep answer(int button);

    // The three blocks, complete once the run has finished.
    const ImplantBlocks& blocks() const { return blocks_; }
    bool finished() const { return finished_; }

private:
    enum class Asked : std::uint8_t { Nothing, Retry, Interrogate };
    telemetry::PacerAddress pacer_;
    std::size_t index_ = 0;
    ImplantBlocks blocks_{};
    bool finished_ = false;
    Asked asked_ = Asked::Nothing;
};

class ImplantWriteRun {
public:
    ImplantWriteRun(const telemetry::PacerAddress& pacer, const ImplantBlocks& blocks)
        : pacer_(pacer), blocks_(blocks) {}

    // The write of the block now due, built from its kept bytes.
    telemetry::Request request() const;
    std::uint8_t block() const { return kImplantWriteBlock[index_]; }

    // A link lost while a block awaited its answer is logged as "Writing
    // Info Result Unknown:".
    ExchangeStep reply(commands::ReplySeen seen);
    ExchangeStep answer(int button);
    // The write stopped before its last block was accepted because an
    // urgent programming took the link, and nothing was asked: one entry
    // says the info was not written ("Writing Info Error:"), unless the
    // failure that stopped it has logged one already.
    ExchangeStep cutShort() const;

    // How many blocks the pacemaker has accepted, in order.
    std::size_t written() const { return written_; }
    bool finished() const { return written_ == kImplantBlockCount; }
    // The link was lost before the last block was accepted; whether the
    // block then awaited went out before it.
    bool lostLink() const { return lostLink_; }
    bool lostAfterRequest() const { return lostAfterRequest_; }

private:
    ExchangeStep judge(commands::ReplySeen seen);

    enum class Asked : std::uint8_t { Nothing, Retry, Interrogate };
    telemetry::PacerAddress pacer_;
    const ImplantBlocks blocks_;
    std::size_t index_ = 0;
    std::size_t written_ = 0;
    Asked asked_ = Asked::Nothing;
    bool failureLogged_ = false;  // an error or unknown result of this write is in the log
    bool lostLink_ = false;
    bool lostAfterRequest_ = false;
};

}  // namespace services
