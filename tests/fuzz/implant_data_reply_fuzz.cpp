// Random wand input to the replies of the implant-data and clock commands:
// extraction, the answer scan, the block and clock taken from an answer, the
// fields a Read fills from them and the coding of those fields back into
// blocks. Nothing may read or write outside its buffer, and a block that is
// taken must read back as the bytes of its reply.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "link/link_frame.h"
#include "link/reply_extraction.h"
#include "services/clock_block.h"
#include "services/implant_data_block.h"
#include "services/implant_data_validation.h"

using namespace telemetry;
using namespace services;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint8_t echo = data[0] & 1 ? 4 : 1;
    const int rxCount = static_cast<int>(data[1]);
    std::vector<std::uint8_t> in(data + 2, data + size);

    RxBuffer rx{};
    const int k = extractReplies(in, rxCount, rx);
    TxBuffer tx{};
    std::string wire;
    for (const std::uint8_t wanted : {echo, std::uint8_t{98}}) {
        const ReplyScan scan = scanReplies(rx, k, wanted, 97, tx, wire);
        if (scan.kind != ReplyScan::Kind::Found) continue;
        if (const auto block = implantBlockFromReply(rx, scan.pos, scan.length)) {
            for (std::size_t i = 0; i < kImplantBlockSize; ++i)
                if ((*block)[i] != rx[static_cast<std::size_t>(scan.pos) + 3 + i]) std::abort();
            const ImplantFields fields = decodeImplantBlocks(ImplantBlocks{*block, *block, *block});
            encodeImplantFields(fields);
        }
        clockBlockFromReply(rx, scan.pos, scan.length);
    }
    // Every start position and length, inside and outside RxBuf.
    for (int pos = -2; pos < static_cast<int>(rx.size()) + 2; ++pos) {
        implantBlockFromReply(rx, pos, data[1]);
        clockBlockFromReply(rx, pos, data[1]);
    }

    // The input as the texts of the window's fields.
    const std::string text(in.begin(), in.end());
    ImplantFields f;
    f.pname = f.drname = f.hname = f.impldt = f.txtAge = text;
    f.athr = f.vthr = f.lvthr = f.aimp = f.vimp = f.lvimp = text;
    f.txtAldno = f.txtVldno = f.txtLVldno = text;
    f.cmbALead = static_cast<int>(data[0] % 5) - 1;
    const ImplantEncoding e = encodeImplantFields(f);
    if (e.refusal && e.blocks != ImplantBlocks{}) std::abort();  // a refused write keeps nothing to send
    for (const ImplantBoxRule& rule : implantBoxRules()) judgeImplantEdit(rule.box, text);
    return 0;
}
