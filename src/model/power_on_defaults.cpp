/*
 * Builds the default parameter set and image of a model by laying lists of field values over a
 * copy of the caller's working set and then writing a run of image bytes. Older families are rows
 * of one table, found by routine; the newer family takes its own path, since its model code comes
 * from the menu index. In both, the programmed set is derived after the lists are applied. The
 * inputs are not changed: everything comes back in one PowerOnResult.
 */
#include "model/power_on_defaults.h"

#include <array>
#include <span>

namespace {
using F = ParamField;
using R = DefaultRoutine;

struct FieldValue {
    ParamField field;
    std::int16_t value;
};

constexpr std::int16_t T = kTrue;
constexpr std::int16_t N = kFalse;

// Single-chamber family, model 11 (the others add lbiv and differ below).
constexpr FieldValue kSingle[] = {
    {F::lmo, 0}, {F::lrbpm, 19}, {F::lam, 31},  {F::lp, 9},    {F::lstt, 2}, {F::lrpp, 8},
    {F::lhy, 0}, {F::fpol3, 1},  {F::fpol1, 1}, {F::lurr, 10}, {F::MRI, N},
};
// Kept apart from kSingle because the model 11 row leaves lbiv as the caller had it.
constexpr FieldValue kSingleBiv[] = {{F::lbiv, N}};
// Applied after kSingle and replaces its values: lp 9 becomes 8, lhy 0 becomes 2, and fpol3 and
// fpol1 go from 1 to 0.
constexpr FieldValue kMiroka[] = {{F::lp, 8}, {F::lhy, 2}, {F::fpol3, 0}, {F::fpol1, 0}};
constexpr FieldValue kSingleAm[] = {
    {F::btAM, N},      {F::btrtdrp, 0},  {F::btrtddt1, 11}, {F::btrtddt2, 2},
    {F::btrtdrate, 8}, {F::btrtdprd, 5}, {F::btrtdup, 16},  {F::btrtdlo, 9},
};

// Older dual-chamber family, model 5 (the others differ below).
constexpr FieldValue kDual[] = {
    {F::lmo, 8},   {F::lrbpm, 15}, {F::lam, 0},   {F::lvm, 0},    {F::lp, 4},    {F::lvp, 4},    {F::lstt, 1},
    {F::lstv, 1},  {F::lrpp, 4},   {F::lrvp, 9},  {F::lpvarp, 9}, {F::lurr, 31}, {F::lhy, 0},    {F::lur1, 2},
    {F::lbp, 3},   {F::lavi, 5},   {F::lav2, 5},  {F::avi1, 5},   {F::avi2, 5},  {F::dyrt1, 32}, {F::dyrt2, 32},
    {F::fpol2, 0}, {F::fpol3, 0},  {F::fpol1, 0}, {F::lbiv, N},   {F::MRI, N},
};
constexpr FieldValue kDualNarrowPw[] = {{F::lp, 3}, {F::lvp, 3}};
// Only models 7 and 8 write these two fields; the other rows leave them as they were.
constexpr FieldValue kDualHighStep[] = {{F::lam35, 0}, {F::lvm35, 0}};
constexpr FieldValue kDualVdd[] = {{F::lmo, 9}};
constexpr FieldValue kDualBiv[] = {{F::lv2pw, 3}, {F::lalvi, 5}};

// Dual-chamber rate-responsive family, model 12 (24 adds two fields).
constexpr FieldValue kDualRate[] = {
    {F::lmo, 8},      {F::lrbpm, 15}, {F::lam, 31},       {F::lvm, 31},     {F::lp, 4},       {F::lvp, 4},
    {F::lstt, 1},     {F::lstv, 1},   {F::lrpp, 2},       {F::lrvp, 5},     {F::lpvarp, 6},   {F::lhy, 0},
    {F::lavi, 8},     {F::lurr, 20},  {F::lav2, 7},       {F::lbp, 3},      {F::fpol2, 1},    {F::fpol3, 1},
    {F::fpol1, 1},    {F::lhyav, 0},  {F::Hsrch, 0},      {F::Hsrchav, 0},  {F::RRupr, 20},   {F::RRuptm, 2},
    {F::RRdntm, 4},   {F::RRslp, 1},  {F::lur1, 2},       {F::atrigrt, 35}, {F::entrycnt, 1}, {F::exitcnt, 1},
    {F::enatachy, 0}, {F::chkarc, T}, {F::chkAutoPol, 0}, {F::lbiv, N},     {F::MRI, N},
};
constexpr FieldValue kDualRate24[] = {{F::chkAF, 0}, {F::btAMV, 0}};

// Single-chamber rate-responsive family; ARC is on for 13 and 25 only.
constexpr FieldValue kSingleRate[] = {
    {F::lmo, 0},    {F::lrbpm, 14}, {F::lam, 31},   {F::lp, 9},    {F::lstt, 1},  {F::lrpp, 8},
    {F::lhy, 0},    {F::lurr, 44},  {F::fpol3, 1},  {F::fpol1, 1}, {F::Hsrch, 0}, {F::RRupr, 44},
    {F::RRuptm, 2}, {F::RRdntm, 4}, {F::RRslp, 10}, {F::lbiv, N},  {F::MRI, N},
};
// chkarc is a converted flag: this -1 becomes 1 in the programmed set, while the 0 of kArcOff
// stays 0.
constexpr FieldValue kArcOn[] = {{F::chkarc, T}};
constexpr FieldValue kArcOff[] = {{F::chkarc, N}};

// Newer family (mode written by model).
constexpr FieldValue kNew[] = {
    {F::lrbpm, 15},      {F::lam, 20},       {F::lvm, 20},       {F::lp, 4},        {F::lvp, 4},
    {F::lstt, 1},        {F::lstv, 1},       {F::lrpp, 2},       {F::lrvp, 5},      {F::lpvarp, 6},
    {F::lhy, 0},         {F::lavi, 8},       {F::lurr, 20},      {F::lav2, 7},      {F::lbp, 3},
    {F::fpol2, 1},       {F::fpol3, 1},      {F::fpol1, 1},      {F::lhyav, 0},     {F::Hsrch, 0},
    {F::Hsrchav, 0},     {F::RRupr, 20},     {F::RRuptm, 2},     {F::RRdntm, 4},    {F::RRslp, 1},
    {F::lur1, 2},        {F::atrigrt, 35},   {F::entrycnt, 1},   {F::exitcnt, 1},   {F::enatachy, 0},
    {F::chkarc, T},      {F::chkAutoPol, 0}, {F::butNiteRT, 10}, {F::chkNite, 0},   {F::butNitemin, 0},
    {F::butNitehrs, 22}, {F::chkSwdayrt, 0}, {F::butDaymin, 0},  {F::butDayhrs, 6}, {F::butLdMon, 0},
    {F::chkPVC, 0},      {F::chkVSP, 0},     {F::chkNCAP, 0},    {F::lbiv, N},      {F::chkAF, 0},
    {F::btrtdrp, 0},     {F::btrtdrate, 8},  {F::btrtdprd, 5},   {F::btrtdup, 17},  {F::btrtdlo, 10},
    {F::btrtddt1, 11},   {F::btrtddt2, 2},   {F::rsv41, 2},      {F::lv2pw, 4},     {F::Lv2a, 20},
    {F::lalvi, 1},       {F::btAM, N},       {F::btlvPol, 0},    {F::chkLvFst, 0},  {F::chkLVOnly, 0},
    {F::MRI, N},
};

// Default image bytes from element 19 on.
constexpr std::uint8_t kImgTrvM[] = {0x5B, 0x0F, 0x10, 0x00, 0xB0, 0x28, 0x42};
constexpr std::uint8_t kImgTrv[] = {0x58, 0x0F, 0xD0, 0x00, 0xB0, 0x28, 0x42};
constexpr std::uint8_t kImgMiroka[] = {0x58, 0x0C, 0x10, 0x0B, 0xB0, 0x28, 0x42};
// Starts with the same seven bytes as kImgTrv and adds five. The length of an array decides how
// much of the image is replaced.
constexpr std::uint8_t kImgTrvAM[] = {0x58, 0x0F, 0xD0, 0x00, 0xB0, 0x28, 0x42, 0x32, 0xC3, 0x32, 0xB4, 0x1E};
constexpr std::uint8_t kImgHalvor[] = {0x65, 0x55, 0x49, 0xBB, 0xF6, 0x30, 0x36, 0x9F, 0x20, 0x20, 0x00};
constexpr std::uint8_t kImgHalvor35[] = {0x65, 0x55, 0x49, 0x33, 0xF6, 0x30, 0x36, 0x9F, 0x20, 0x20, 0x00};
constexpr std::uint8_t kImgDadeza[] = {0x65, 0x65, 0x49, 0x33, 0xF6, 0x30, 0x36, 0x9F, 0x20, 0x20, 0x30};
constexpr std::uint8_t kImgQuelo[] = {0x65, 0x55, 0x49, 0xDD, 0xF6, 0x21, 0x36, 0x9F, 0x20, 0x20};
constexpr std::uint8_t kImgHalvorDR[] = {0x7C, 0x44, 0x50, 0xD0, 0x50, 0x62, 0x54, 0x94,
                                         0xC9, 0x0F, 0x08, 0x47, 0x14, 0x63, 0x00};
constexpr std::uint8_t kImgTrvR[] = {0x5A, 0xD0, 0x40, 0x01, 0x08, 0x01, 0x0E, 0x2C, 0x2C, 0x0A, 0x04, 0x90, 0x00};
constexpr std::uint8_t kImgNew[] = {0x7C, 0x44, 0xF4, 0x74, 0x50, 0x62, 0x54, 0x14, 0x11, 0x0F, 0x08, 0x47,
                                    0x14, 0x63, 0x0A, 0x16, 0x06, 0x00, 0xA8, 0x07, 0x25, 0x4B, 0x42, 0x14};
// Replaces the first byte of kImgNew, in step with lmo being 0 instead of 8 for these models.
constexpr std::uint8_t kNewSingleChamberMode = 0x54;

// One default routine of the older families: its model, the field lists
// written in order, its image bytes, and whether btAM is cleared again after
// the image is written.
struct Routine {
    R routine;
    std::int16_t model;
    // Not the same as the model code: models 2, 3 and 4 share 14, and models 5 and 10 share 6.
    std::uint8_t telemetry;
    // Order matters: a later list overwrites what an earlier one set, so the family's base list
    // comes first and the model's differences follow.
    std::array<std::span<const FieldValue>, 4> fields;  // unused slots empty
    std::span<const std::uint8_t> image;
    bool clearBtAmAfter;
};

// The row of model 8 shows the layering: kDual gives lp 4 and lmo 8, kDualNarrowPw turns lp into
// 3, kDualHighStep adds two fields, and kDualVdd turns lmo into 9.
const Routine kRoutines[] = {
    {R::POR_trvM, 11, 9, {kSingle}, kImgTrvM, false},
    {R::POR_trv_4472, 2, 14, {kSingle, kSingleBiv}, kImgTrv, false},
    {R::POR_trv_4172, 3, 14, {kSingle, kSingleBiv}, kImgTrv, false},
    {R::POR_miroka, 4, 14, {kSingle, kSingleBiv, kMiroka}, kImgMiroka, false},
    {R::POR_trvAM, 9, 46, {kSingle, kSingleBiv, kSingleAm}, kImgTrvAM, true},
    {R::POR_halvor, 5, 6, {kDual}, kImgHalvor, false},
    {R::POR_halvor35, 7, 7, {kDual, kDualNarrowPw, kDualHighStep}, kImgHalvor35, false},
    {R::POR_quelo35, 8, 8, {kDual, kDualNarrowPw, kDualHighStep, kDualVdd}, kImgHalvor35, false},
    {R::POR_dadeza, 6, 26, {kDual, kDualNarrowPw, kDualBiv}, kImgDadeza, false},
    {R::POR_quelo, 10, 6, {kDual, kDualNarrowPw, kDualVdd}, kImgQuelo, false},
    {R::POR_HalvorDR, 12, 12, {kDualRate}, kImgHalvorDR, false},
    {R::POR_HalvorDR_AM, 24, 24, {kDualRate, kDualRate24}, kImgHalvorDR, false},
    {R::POR_Sobra_R, 13, 13, {kSingleRate, kArcOn}, kImgTrvR, true},
    {R::POR_trvR, 25, 25, {kSingleRate, kArcOn}, kImgTrvR, true},
    {R::POR_trv4472AM, 27, 27, {kSingleRate, kArcOff}, kImgTrvR, true},
    {R::POR_MirokaAM, 29, 29, {kSingleRate, kArcOff}, kImgTrvR, true},
    {R::POR_YsmerAM, 30, 30, {kSingleRate, kArcOff}, kImgTrvR, false},
};

// An empty list changes nothing, so the unused slots of a row need no test.
void apply(ParamSet& set, std::span<const FieldValue> values) {
    for (const auto& fv : values) fieldRef(set, fv.field) = fv.value;
}

// The bytes must fit between kImageFirstParamByte and the end of the image. Elements before that
// range and after the last byte written stay as they were.
void writeImage(ParamImage& image, std::span<const std::uint8_t> bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) image[kImageFirstParamByte + i] = bytes[i];
}

// The newer family's model by Models menu index.
std::optional<std::int16_t> newFamilyModel(std::int16_t menuIdx) {
    if (menuIdx < 0 || static_cast<std::size_t>(menuIdx) >= ModelMenu.size()) return std::nullopt;
    const std::int16_t model = ModelMenu[static_cast<std::size_t>(menuIdx)].modelCode;
    // A menu entry of an older family gives none too, so the newer defaults are not labelled with
    // an older model's code.
    if (!isNewerFamily(model)) return std::nullopt;
    return model;
}

PowerOnResult newModels(std::int16_t menuIdx, const ParamSet& working, const ParamImage& image) {
    PowerOnResult r;
    r.working = working;
    r.image = image;
    // kNew has no lmo, so the mode chosen here survives the list applied below: 8 by default, 0
    // for a single-chamber model.
    r.working.lmo = 8;
    const auto model = newFamilyModel(menuIdx);
    if (model) {
        r.modelCode = *model;
        r.telemetryCode = static_cast<std::uint8_t>(*model);
        if (isNewerSingleChamber(*model)) r.working.lmo = 0;
    }
    apply(r.working, kNew);
    // Taken once the mode and the whole list are in place, so that both carry over.
    r.programmed = programmedFormOf(r.working);
    writeImage(r.image, kImgNew);
    // Must follow writeImage, which has just put 0x7C in this byte.
    if (model && isNewerSingleChamber(*model)) r.image[kImageFirstParamByte] = kNewSingleChamberMode;
    return r;
}
}  // namespace

PowerOnResult PowerOnDefaults(DefaultRoutine routine, std::int16_t modelMenuIdx, const ParamSet& working,
                              const ParamImage& image) {
    // Handled before the search because this routine has no row in kRoutines. The menu index is
    // not read for the others.
    if (routine == R::POR_NEW_MODELS) return newModels(modelMenuIdx, working, image);
    PowerOnResult r;
    r.working = working;
    r.image = image;
    for (const Routine& row : kRoutines) {
        if (row.routine != routine) continue;
        r.modelCode = row.model;
        r.telemetryCode = row.telemetry;
        for (const auto& list : row.fields) apply(r.working, list);
        r.programmed = programmedFormOf(r.working);
        writeImage(r.image, row.image);
        // Runs after the programmed set was taken, so it touches the working set alone. For model
        // 9 btAM is already 0 from kSingleAm; the lists of models 13, 25, 27 and 29 lack it, so
        // their programmed set holds the caller's btAM.
        if (row.clearBtAmAfter) r.working.btAM = kFalse;
        return r;
    }
    // Reached for a routine without a row, such as None: both codes stay empty, and the working
    // set and image come back as given.
    r.programmed = programmedFormOf(working);  // no routine: nothing loaded
    return r;
}

std::optional<PowerOnResult> powerOnDefaultsForModel(std::int16_t modelCode, const ParamSet& working,
                                                     const ParamImage& image) {
    const ModelInfo* row = modelInfo(modelCode);
    // A code unknown to the catalogue and a row without a routine both end here, so None is not
    // passed on.
    if (!row || row->defaults == R::None) return std::nullopt;
    return PowerOnDefaults(row->defaults, row->menuIndex, working, image);
}
