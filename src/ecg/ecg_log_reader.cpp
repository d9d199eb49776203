/*
 * Gives numbered access to the fixed-length records of a log. The constructor measures the stream
 * once, and read() checks each number against that count before seeking and decoding. The reader
 * owns its stream, and after close() every read gives none.
 */
#include "ecg/ecg_log_reader.h"

#include <array>
#include <fstream>
#include <system_error>

std::size_t recordLength(EcgLogLayout layout) {
    return layout == EcgLogLayout::Threshold ? kThrLogRecLen : kEcgLogRecLen;
}

EcgLogReader::EcgLogReader(std::unique_ptr<std::istream> in, EcgLogLayout layout)
    : in_(std::move(in)), layout_(layout) {
    if (!in_) return;
    in_->seekg(0, std::ios::end);
    const std::streamoff size = in_->tellg();
    in_->clear();
    // The division drops a cut-off last record: 100 bytes of 45-byte records count as 2. A failed
    // tellg gives -1 and leaves the count at 0.
    if (size > 0) count_ = static_cast<std::int64_t>(size) / static_cast<std::int64_t>(recordLength(layout_));
}

std::optional<EcgLogReader> EcgLogReader::open(const std::filesystem::path& path, EcgLogLayout layout,
                                               std::string* error) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        if (error) *error = "it is a folder";
        return std::nullopt;
    }
    auto in = std::make_unique<std::ifstream>(path, std::ios::binary);
    if (!*in) {
        if (error) *error = "it cannot be read";
        return std::nullopt;
    }
    return EcgLogReader(std::move(in), layout);
}

std::optional<ThrLogRec> EcgLogReader::read(std::int64_t recNo) {
    if (!in_ || recNo < 1 || recNo > count_) return std::nullopt;
    const auto len = static_cast<std::streamoff>(recordLength(layout_));
    std::array<std::uint8_t, kThrLogRecLen> bytes{};
    // Error flags left from an earlier read would make the seek fail.
    in_->clear();
    in_->seekg((recNo - 1) * len);
    in_->read(reinterpret_cast<char*>(bytes.data()), len);
    // The file may have become shorter since it was counted.
    if (in_->gcount() != len) {
        in_->clear();
        return std::nullopt;
    }
    if (layout_ == EcgLogLayout::Threshold) return thrLogRecFromBytes(bytes);
    ThrLogRec rec;
    rec.Ecg = ecgLogRecFromBytes(std::span<const std::uint8_t>(bytes.data(), kEcgLogRecLen));
    return rec;
}
