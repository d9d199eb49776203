#include "reports/report_strip_pages.h"

#include <random>
#include <stdexcept>

#include "docwriters/jpeg_encoder.h"

namespace report {

namespace fs = std::filesystem;

namespace {

constexpr int kFolderAttempts = 16;
constexpr const char* kStripFileName = "strip.jpg";

// Removes the strip picture when it goes out of scope, on every path.
struct TempFileGuard {
    fs::path path;
    ~TempFileGuard() {
        std::error_code ec;
        fs::remove(path, ec);
    }
};

// Encodes the strip picture as a JPEG file at `path`, with the encoder's
// default quality and sampling.
void writeStripJpeg(const dib::cImage& picture, const fs::path& path) {
    jpeg::cJpeg encoder;
    if (encoder.SampleHDC(picture, picture.Width(), picture.Height(), 0, 0) != 0)
        throw std::runtime_error("the strip picture could not be encoded");
    std::error_code ec;
    fs::remove(path, ec);
    const int saved = encoder.SaveFile(path.string());
    if (saved != jpeg::cJpeg::kSaved) {
        const std::string reason =
            saved == jpeg::cJpeg::kFailed ? encoder.LastError().Description : "the file could not be written";
        throw std::runtime_error("the strip picture could not be written: " + reason);
    }
}

}  // namespace

PrivateTempFolder::PrivateTempFolder(const fs::path& parent) {
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < kFolderAttempts; ++attempt) {
        const fs::path candidate = parent / ("pacer-report-" + std::to_string(random()));
        std::error_code ec;
        if (!fs::create_directory(candidate, ec)) {
            if (ec && ec != std::errc::file_exists) break;
            continue;
        }
        fs::permissions(candidate, fs::perms::owner_all, fs::perm_options::replace, ec);
        if (ec) {
            fs::remove(candidate, ec);
            break;
        }
        path_ = candidate;
        return;
    }
    throw std::runtime_error("no temporary folder could be made in " + parent.string());
}

PrivateTempFolder::~PrivateTempFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

int placeLogStrips(ReportCanvas& canvas, const fs::path& logPath, EcgLogLayout layout, StripPainter& painter,
                   const fs::path& tempFolder) {
    std::string error;
    std::optional<EcgLogReader> reader = EcgLogReader::open(logPath, layout, &error);
    if (!reader) throw std::runtime_error("the log " + logPath.string() + " cannot be read: " + error);

    const LogStripGeometry g = logStripGeometry(kStripOuterWidth, kStripOuterHeight);
    int prevY = g.base;
    int placed = 0;
    const TempFileGuard stripFile{tempFolder / kStripFileName};
    std::vector<LogStripOp> ops;
    for (const StripPlacement& strip : planStrips(reader->count())) {
        ops.clear();
        appendLogStripGrid(g, kStripGridFirstX, ops);
        int stripX = 0;
        for (std::int64_t r = strip.firstRecord; r <= strip.lastRecord; ++r) {
            const std::optional<ThrLogRec> record = reader->read(r);
            if (!record) throw std::runtime_error("record " + std::to_string(r) + " of the log cannot be read");
            appendLogStripRecord(*record, layout, stripX, g, kStripPagesStyle, prevY, ops);
            stripX += kPixelsPerRecord;
        }
        if (strip.newPageBefore) {
            canvas.textOut(std::to_string(canvas.pageNumber()), canvas.pageWidth() / 2, canvas.pageHeight() - 10);
            canvas.endPage();
            canvas.newPage();
        }
        dib::cImage picture;
        if (!painter.paint(ops, kStripInsideWidth, kStripInsideHeight, picture))
            throw std::runtime_error("the strip picture could not be made");
        writeStripJpeg(picture, stripFile.path);
        canvas.image(stripFile.path.string(), kStripImageX, strip.y, kStripImageWidth, kStripImageHeight);
        std::error_code ec;
        fs::remove(stripFile.path, ec);
        ++placed;
    }
    return placed;
}

}  // namespace report
