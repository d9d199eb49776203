// Writes the seed corpus of the fuzz targets whose input the program itself
// writes or the user types: command logs, ECG and threshold logs, patient
// sheets, pictures, parameter images, texts and numbers. Each seed is made by
// the program's own writers, so libFuzzer starts from sound files and mutates
// its way out of them. The targets fed by the wand get theirs from the wand
// simulator (seed_corpus_wand.py).
//
//     build/tests/fuzz_seed_corpus tests/fuzz/corpus
//
// writes tests/fuzz/corpus/<target>/<seed> again; the output is the same on
// every run.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "cmdlog/cmdlog_file.h"
#include "cmdlog/cmdlog_record.h"
#include "cmdlog/journal_format.h"
#include "docwriters/dib_image.h"
#include "docwriters/jpeg_encoder.h"
#include "ecg/ecg_log_record.h"
#include "model/model_catalogue.h"
#include "model/power_on_defaults.h"
#include "reports/patient_sheet_file.h"
#include "services/temporary_record_format.h"
#include "statistics/newer_stat_log.h"
#include "statistics/older_stat_log.h"
#include "threshold/threshold_record_format.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Set once by main before any seed is made; put builds every output path from it.
fs::path root;

// Writes one seed as root/target/name, making the folders when they are missing. Truncating lets a
// later run replace a seed, with no tail left over from a longer one.
void put(const std::string& target, const std::string& name, std::span<const std::uint8_t> bytes) {
    const fs::path dir = root / target;
    fs::create_directories(dir);
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
// Takes the length from the view, so no terminator is written and an empty text gives a file of
// zero bytes.
void put(const std::string& target, const std::string& name, std::string_view text) {
    put(target, name, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}
// Joins the parts in the order given. The spans only borrow their bytes, so temporaries passed in
// a call are good until that call's full expression ends, and the result owns its own copy.
Bytes cat(std::initializer_list<std::span<const std::uint8_t>> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
Bytes fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Every stamped command log and statistics entry uses this fixed time, so that the seeds do not
// change with the time of the run.
constexpr LogClock kWhen{2024, 3, 14, 9, 26, 53};

// The power-on image of a model as an interrogation would read it.
ParamImage imageOf(std::int16_t model) {
    // A model without power-on defaults gets an image of zeros instead of an error.
    const auto d = powerOnDefaultsForModel(model, {}, {});
    return d ? d->image : ParamImage{};
}

// ---- Command logs, as the program appends their entries
struct Entry {
    // The message before it is stamped and scrambled; commandLog does both. The type next to it
    // goes into the record's RecType unchanged.
    std::string text;
    std::uint8_t type;
};

// Builds a log through a scratch file, because the log writers work on paths: the header is
// written first, each entry is appended, and the finished file is read back and removed.
Bytes commandLog(std::int16_t model, int serial, const std::vector<Entry>& entries) {
    const bool newer = isNewerFamily(model);
    const std::size_t len = newer ? kCmdLogRecNLen : kCmdLogRecLen;
    // The serial is split into high and low byte: 23807 is 0x5CFF, so the header holds 0x5C and
    // 0xFF.
    const CmdLogHeader header{static_cast<std::uint8_t>(model), static_cast<std::uint8_t>(serial >> 8),
                              static_cast<std::uint8_t>(serial & 0xFF)};
    const fs::path scratch = fs::temp_directory_path() / "fuzz_seed_corpus.iex";
    // A scratch file left by a stopped run is removed first, so that none of its entries can end
    // up in this log.
    fs::remove(scratch);
    writeLogHeader(scratch, header);
    const ParamImage image = imageOf(model);
    for (const Entry& e : entries) {
        // The stamp goes on before scrambling, so the time is scrambled together with the message.
        const std::string text = scrambleText(stampLogMsg(e.text, kWhen, newer));
        // The record type chosen here and len above both follow from newer; they must stay in
        // step, as len is passed along with the record's bytes.
        if (newer) {
            CmdLogRecN rec;
            storeTextField(rec.Text, text);
            copyImageToEntryNewer(rec, image);
            rec.RecType = e.type;
            appendLogEntry(scratch, len, rec.bytes(), std::nullopt, header);
        } else {
            CmdLogRec rec;
            storeTextField(rec.Text, text);
            copyImageToEntry(rec, image);
            rec.RecType = e.type;
            appendLogEntry(scratch, len, rec.bytes(), std::nullopt, header);
        }
    }
    Bytes out = fileBytes(scratch);
    fs::remove(scratch);
    return out;
}

// Statistics entries back to back, as a command log holds them after its header.
Bytes olderStatistics() {
    // Makes three readings of nine counters. Each counter grows by 1000 from one reading to the
    // next, so no two readings are alike: counter 9 holds 333, 1333 and 2333.
    Bytes out;
    const ParamImage image = imageOf(25);
    for (int reading = 0; reading < 3; ++reading) {
        statistics::OlderCounters counters;
        for (int k = 1; k <= 9; ++k) counters.set(k, reading * 1000 + k * 37);
        const auto b = statistics::olderStatisticsEntry(counters, kWhen, image).bytes();
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

Bytes newerStatistics() {
    Bytes out;
    // One entry for each statistics page type, the last one included. The type shifts the pattern,
    // so neighbouring pages differ in every byte, and all values stay below 40.
    for (std::uint8_t type = LogRecType::StatPageFirst; type <= LogRecType::StatPageLast; ++type) {
        statistics::StatPageBlock block{};
        for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>((i * 7 + type) % 40);
        const auto b = statistics::newerStatisticsEntry(type, block, kWhen).bytes();
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

// ---- ECG and threshold logs: a beat every 40 samples, paced and sensed events marked
EcgLogRec ecgRecord(int k) {
    // Makes the k-th record of a continuous trace. The sample's place is counted from the start of
    // the log, not of the record, so the 40-sample beat runs on across record borders.
    EcgLogRec rec;
    for (std::size_t s = 0; s < rec.Samples.size(); ++s) {
        const int t = (k * static_cast<int>(rec.Samples.size()) + static_cast<int>(s)) % 40;
        // The beat falls through 200, 170 and 140 in its first three samples; the others ripple
        // between 124 and 131 around the middle value 128.
        rec.Samples[s] = static_cast<std::uint8_t>(t < 3 ? 200 - 30 * t : 128 + (t % 8) - 4);
    }
    // Even records carry an A event and odd ones a V event, so a log of two or more records holds
    // both kinds.
    if (k % 2 == 0) {
        rec.AEvent = 1;
        rec.APos = 3;
        setTextField(rec.TxtA, "857");
    } else {
        rec.VEvent = 2;
        rec.VPos = 9;
        setTextField(rec.TxtV, "140");
    }
    return rec;
}

Bytes ecgLog(int records) {
    Bytes out;
    for (int k = 0; k < records; ++k) {
        const auto b = toBytes(ecgRecord(k));
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

// Uses the same trace as ecgLog, with a threshold text in every third record: of six records, the
// first and the fourth have one and the others hold an empty text.
Bytes thresholdLog(int records) {
    Bytes out;
    for (int k = 0; k < records; ++k) {
        ThrLogRec rec;
        rec.Ecg = ecgRecord(k);
        setTextField(rec.ThrVal, k % 3 == 0 ? "4.5 V" : "");
        const auto b = toBytes(rec);
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

// ---- Pictures: the report's bitmap and its JPEG
dib::cImage picture(int width, int height, std::int16_t bitCount) {
    dib::cImage image;
    image.Create(width, height, bitCount);
    // Counted from the scan line length and not from the width, so that any padding at the end of
    // a row is filled too.
    const std::size_t bytes = static_cast<std::size_t>(image.BytesPerScanLine()) * static_cast<std::size_t>(height);
    // The pattern repeats after 251 bytes, which is no multiple of the 72 bytes in a row of the
    // 24-pixel colour picture, so neighbouring rows differ.
    for (std::size_t i = 0; i < bytes; ++i) image.DIBitsPtr()[i] = static_cast<std::uint8_t>(i * 5 % 251);
    return image;
}

Bytes jpegOf(const dib::cImage& image, int width, int height, bool grey, int quality) {
    jpeg::cJpeg encoder;
    // Grey gives sampling factors to the first component alone and zeros to the other two. Colour
    // samples the first component twice as finely as the others in both directions.
    if (grey)
        encoder.SetSamplingFrequencies(1, 1, 0, 0, 0, 0);
    else
        encoder.SetSamplingFrequencies(2, 2, 1, 1, 1, 1);
    encoder.Quality(quality);
    encoder.SampleHDC(image, width, height, 0, 0);
    return encoder.EncodeToMemory();
}

void commandLogSeeds() {
    // One session with four different record types, used for a newer and an older model so that
    // both record layouts get the same messages.
    const std::vector<Entry> session = {{"Interrogation OK:", LogRecType::Interrogation},
                                        {"Programming OK:", LogRecType::Programming},
                                        {"Marker On OK:", LogRecType::Marker},
                                        {"Impedance Error:", LogRecType::Message}};
    put("cmdlog_read_fuzz", "newer_session", commandLog(28, 23807, session));
    put("cmdlog_read_fuzz", "older_session", commandLog(25, 1301, session));
    put("cmdlog_read_fuzz", "older_error_first", commandLog(14, 12345, {{"Interrogation Error", 0}}));
    // A log with no entries: the reader meets a header, here with both serial bytes 0xFF, and then
    // the end of the file.
    put("cmdlog_read_fuzz", "header_only", commandLog(28, 65535, {}));

    // The statistics go out without a log header, because report_log_fuzz cuts its input into
    // records from byte 0 and a header would shift every record.
    const Bytes older = olderStatistics();
    const Bytes newer = newerStatistics();
    for (const char* target : {"stat_log_fuzz", "report_log_fuzz"}) {
        put(target, "older_statistics", older);
        put(target, "newer_statistics", newer);
    }
    put("report_log_fuzz", "ecg_records", ecgLog(6));
    put("report_log_fuzz", "threshold_records", thresholdLog(6));
}

void ecgLogSeeds() {
    // Layout, width, height and scroll bytes, then the log.
    const Bytes ecg = ecgLog(40);
    const Bytes thr = thresholdLog(40);
    // The four leading bytes are settings; the first is 0 for an ECG log and 1 for a threshold
    // log, and must match the records that follow.
    put("ecg_log_reader_fuzz", "ecg_log", cat({Bytes{0, 150, 120, 0}, ecg}));
    put("ecg_log_reader_fuzz", "threshold_log", cat({Bytes{1, 150, 120, 1}, thr}));
}

void patientSheetSeeds() {
    using report::PatientField;
    // Fields not set here keep their default, so the filled seed also holds untouched fields; the
    // second seed is a sheet with nothing set.
    report::PatientSheet sheet;
    sheet[PatientField::pname] = "Jane Doe";
    sheet[PatientField::drname] = "Dr. Smith";
    sheet[PatientField::hname] = "City Hospital";
    sheet[PatientField::ldsrno] = "A123456";
    sheet[PatientField::Vldsrno] = "V654321";
    sheet[PatientField::thrimpl] = "0.8";
    sheet[PatientField::Vthrimpl] = "1.0";
    sheet[PatientField::impldt] = "14/03/24";
    sheet[PatientField::aimp] = "520";
    sheet[PatientField::vimp] = "610";
    sheet[PatientField::txtRemark] = "Follow-up in six months";
    put("patient_sheet_fuzz", "filled", report::encodePatientRecord(sheet));
    put("patient_sheet_fuzz", "empty", report::encodePatientRecord({}));
}

void pictureSeeds() {
    const dib::cImage colour = picture(24, 16, 24);
    put("jpeg_segments_fuzz", "colour", jpegOf(colour, 24, 16, false, 75));
    put("jpeg_segments_fuzz", "grey", jpegOf(picture(9, 7, 8), 9, 7, true, 90));
    // Bitmap size, bit count, rectangle, offset, sampling, grey and quality bytes, then pixels.
    const Bytes pixels(colour.DIBitsPtr(), colour.DIBitsPtr() + 3 * 24 * 16);
    // Both seeds carry the same 1152 pixel bytes (3 * 24 * 16), behind settings for a colour and
    // for a grey picture.
    put("jpeg_encoder_fuzz", "colour_24bit", cat({Bytes{24, 16, 3, 24, 16, 20, 20, 0x05, 0x00, 0x00, 75}, pixels}));
    put("jpeg_encoder_fuzz", "grey_8bit", cat({Bytes{9, 7, 2, 9, 7, 20, 20, 0x00, 0x00, 0x80, 90}, pixels}));
}

void parameterSeeds() {
    // These model codes are below 32 and 34, so the modulo in model_decode_fuzz and in
    // panel_refresh_fuzz leaves them as they are.
    for (const std::int16_t model : {2, 12, 25, 28}) {
        const ParamImage image = imageOf(model);
        // The first 19 image bytes are left out because both targets copy their input to offset 19
        // of a zeroed image.
        const Bytes bytes(image.begin() + 19, image.end());
        const std::string name = "model_" + std::to_string(model);
        // Model, serial and check box, then the image.
        put("model_decode_fuzz", name, cat({Bytes{static_cast<std::uint8_t>(model), 0x5C, 0xFF, 0}, bytes}));
        // Model, serial, flags, status, battery and check boxes; 40 image bytes; working and programmed sets.
        Bytes sets;
        // The order must be the one panel_refresh_fuzz fills from: the whole working set, then the
        // whole programmed set. A model without defaults adds no sets, and the seed ends after the
        // image bytes.
        if (const auto d = powerOnDefaultsForModel(model, {}, {}))
            for (const ParamSet* set : {&d->working, &d->programmed})
                for (std::size_t i = 0; i < kParamFieldCount; ++i) {
                    // Going through an unsigned type keeps the bit pattern of negative values: -1
                    // becomes 0xFF 0xFF, which the target's high-byte-first reading turns back
                    // into -1.
                    const auto v = static_cast<std::uint16_t>(fieldValue(*set, static_cast<ParamField>(i)));
                    sets.push_back(static_cast<std::uint8_t>(v >> 8));
                    sets.push_back(static_cast<std::uint8_t>(v & 0xFF));
                }
        // The eight bytes before the image match the target's header: serial 0x5CFF is 23807, and
        // the bytes 0 and 159 give battery code 159.
        put("panel_refresh_fuzz", name,
            cat({Bytes{static_cast<std::uint8_t>(model), 0x5C, 0xFF, 0, 0, 0, 159, 0},
                 Bytes(bytes.begin(), bytes.begin() + 40), sets}));
    }
}

void textSeeds() {
    // A small metrics text with four characters, which is also the count its StartCharMetrics line
    // announces.
    put("afm_fuzz", "metrics",
        "StartFontMetrics 4.1\nFontName Helvetica\nStartCharMetrics 4\n"
        "C 32 ; WX 278 ; N space ; B 0 0 0 0 ;\nC 48 ; WX 556 ; N zero ; B 37 -19 519 703 ;\n"
        "C 65 ; WX 667 ; N A ; B 14 0 654 718 ;\nC 97 ; WX 556 ; N a ; B 36 -15 530 538 ;\n"
        "EndCharMetrics\nEndFontMetrics\n");
    for (const auto& [name, typed] : {std::pair{"serial", "23807"}, std::pair{"prefixed", "C 1301"},
                                      std::pair{"none", "65535"}, std::pair{"empty", ""}})
        put("startup_code_fuzz", name, typed);
    // Unit, size, alignment, border, fill and margin, width, height, rotation, then the text.
    const auto cell = [](Bytes settings, std::string_view text) {
        // The settings come by value, so the text is appended to the lambda's own copy. The target
        // takes the first eight bytes as settings and the rest as text, so each list must hold
        // exactly eight.
        settings.insert(settings.end(), text.begin(), text.end());
        return settings;
    };
    // As the target reads them, 30 gives font size 10, 0x31 turns filling on with a cell margin of
    // 3, 60 gives a width of 175 and 35 a height of 5.
    put("pdf_cell_fuzz", "line", cell({1, 30, 0, 1, 0x31, 60, 35, 0}, "Rate 60 BPM"));
    put("pdf_cell_fuzz", "wrapped", cell({2, 42, 3, 0, 0x20, 48, 70, 90}, "Follow-up in six months, over the cell"));
    // The number's bytes, then its decimals (less two).
    for (const auto& [name, value, decimals] :
         {std::tuple{"volts", 2.8, 1}, std::tuple{"negative", -0.5, 3}, std::tuple{"large", 1234567.25, 0}}) {
        // Eight bytes of the double in the machine's own order, as the target copies them back,
        // then one byte for the decimals. The 2 added is what the target takes off: 1 is stored as
        // 3 and read as 1.
        Bytes b(9);
        std::memcpy(b.data(), &value, sizeof value);
        b[8] = static_cast<std::uint8_t>(decimals + 2);
        put("pdf_number_fuzz", name, b);
    }
}

// ---- The record of a temporary program, as the program writes it
void temporaryRecordSeeds() {
    // The last two header bytes hold the serial: 0x5CFF is 23807, and 0x04D2 in the older record
    // is 1234.
    const services::StoredTempRecord newer{28, {28, 0x5C, 0xFF}, "150 BPM"};
    const services::StoredTempRecord older{6, {26, 0x04, 0xD2}, "80 BPM"};
    put("temporary_record_fuzz", "newer", services::encodeTempRecord(newer));
    put("temporary_record_fuzz", "older", services::encodeTempRecord(older));
    put("temporary_record_fuzz", "two", services::encodeTempRecords(std::vector{older, newer}));
}

// ---- What a run left in force or unwritten, as the program keeps it
void leftByARunSeeds() {
    using threshold::OwedThresholdEnd;
    // The first test leaves its last two members empty and the second fills both, so the encoder's
    // output covers each case. The two blocks at the end differ only in their fifth byte, 0xF6
    // against 0xF5.
    const std::vector<OwedThresholdEnd> owed{
        {28, {28, 0x5C, 0xFF}, threshold::Tested::Amplitude, threshold::kVentricle, {}, {}},
        {6,
         {26, 0x04, 0xD2},
         threshold::Tested::Sensing,
         threshold::kAtrium,
         {0x65, 0x65, 0x49, 0x33, 0xF6, 0x30, 0x36, 0x9F, 0x20, 0x20, 0x30},
         {{0x65, 0x65, 0x49, 0x33, 0xF6, 0x30, 0x36, 0x9F, 0x20, 0x20, 0x30},
          {0x65, 0x65, 0x49, 0x33, 0xF5, 0x30, 0x36, 0x9F, 0x20, 0x20, 0x30}}}};
    put("threshold_record_fuzz", "two_tests", threshold::encodeOwedThresholdEnds(owed));
    // The span shortens the list to its first test without copying it.
    put("threshold_record_fuzz", "one_test", threshold::encodeOwedThresholdEnds(std::span(owed).first(1)));

    // These two records get only a text and a type; unlike in commandLog, no parameter image is
    // copied into them.
    CmdLogRecN newer;
    storeTextField(newer.Text, scrambleText(stampLogMsg("Interrogation OK:", kWhen, true)));
    newer.RecType = LogRecType::Interrogation;
    CmdLogRec older;
    storeTextField(older.Text, scrambleText(stampLogMsg("Temporary Programming End", kWhen, false)));
    // Each record's bytes are kept in a named value, so that begin and end below come from the
    // same object.
    const auto n = newer.bytes();
    const auto o = older.bytes();
    journal::Contents left;
    // The headers agree with the file names: 4 and 210 make 4 * 256 + 210 = 1234, and 13 and 62
    // make 3390. One entry has both headers and the other only the second, so the optional one is
    // written both ways.
    left.entries = {
        {7, "Halvor/C1234.iex", 3, CmdLogHeader{28, 4, 210}, CmdLogHeader{28, 4, 210}, Bytes(n.begin(), n.end())},
        {0, "TrevaneR/3390AM.iex", 0, std::nullopt, CmdLogHeader{25, 13, 62}, Bytes(o.begin(), o.end())}};
    // A command with no accepted state or time set. The two after it start as copies, so a field
    // added here reaches them as well unless they change it.
    journal::Command programming;
    programming.id = 8;
    programming.pressedAt = {2024, 3, 5, 15, 7, 9};
    programming.kind = journal::CommandKind::Programming;
    programming.meant = journal::Pacemaker{28, {28, 0x5C, 0xFF}};
    journal::Command urgent = programming;
    urgent.id = 9;
    urgent.kind = journal::CommandKind::Urgent;
    urgent.state = journal::Command::State::Accepted;
    urgent.acceptedAt = {2024, 3, 5, 15, 9, 12};
    urgent.namedBefore = journal::Pacemaker{6, {26, 0x04, 0xD2}};
    urgent.othersShown = true;
    // Copied from the urgent command, so it keeps the kind, the accepted state and both times, but
    // names no pacemaker at all.
    journal::Command unnamed = urgent;
    unnamed.id = 10;
    unnamed.meant.reset();
    unnamed.namedBefore.reset();
    unnamed.othersShown = false;
    left.commands = {programming, urgent, unnamed};
    journal::Unnamed ecg;
    ecg.id = 11;
    ecg.loggedAt = {2024, 3, 5, 15, 11, 0};
    ecg.text = "ECG Recording ON";
    left.unnamed = {ecg};
    put("journal_fuzz", "entries_commands_unnamed", journal::encodeJournal(left));
    // Only the log entries are dropped; the second journal still holds the three commands and the
    // unnamed ECG message.
    left.entries.clear();
    put("journal_fuzz", "commands", journal::encodeJournal(left));
}

}  // namespace

int main(int argc, char** argv) {
    // Exactly one argument is taken; anything else prints the usage and returns 2 before a file is
    // written.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_ROOT\n", argv[0]);
        return 2;
    }
    // Must come before the seed functions, as put reads root. They do not depend on each other's
    // order. A folder that cannot be made throws out of put, and with nothing here to catch it the
    // run stops there.
    root = argv[1];
    commandLogSeeds();
    ecgLogSeeds();
    patientSheetSeeds();
    pictureSeeds();
    parameterSeeds();
    textSeeds();
    temporaryRecordSeeds();
    leftByARunSeeds();
    return 0;
}
