#pragma once
// The record of all programmable parameters of one pacemaker, held as small
// codes (mostly value-table indexes or steps of a scale). Two instances live
// in the application state: the working set shown and edited on the panel,
// and the programmed set the pacemaker is known to hold.
#include <array>
#include <cstdint>
#include <string_view>

// Every field, in the record's order. Booleans hold -1 (true) and 0 (false).
#define PACER_PARAM_FIELDS(X) \
    X(lmo)                    \
    X(lrbpm)                  \
    X(lam)                    \
    X(lvm)                    \
    X(lp)                     \
    X(lvp)                    \
    X(lstt)                   \
    X(lstv)                   \
    X(lrpp)                   \
    X(lrvp)                   \
    X(lpvarp)                 \
    X(lhy)                    \
    X(lavi)                   \
    X(lurr)                   \
    X(lav2)                   \
    X(avi1)                   \
    X(avi2)                   \
    X(dyrt1)                  \
    X(dyrt2)                  \
    X(lbp)                    \
    X(lur1)                   \
    X(fpol2)                  \
    X(fpol3)                  \
    X(fpol1)                  \
    X(lalvi)                  \
    X(lv2pw)                  \
    X(lbiv)                   \
    X(btAM)                   \
    X(btrtdrp)                \
    X(btrtddt1)               \
    X(btrtddt2)               \
    X(btrtdrate)              \
    X(btrtdprd)               \
    X(btrtdup)                \
    X(btrtdlo)                \
    X(lam35)                  \
    X(lvm35)                  \
    X(ldyavi)                 \
    X(lhyav)                  \
    X(Hsrch)                  \
    X(Hsrchav)                \
    X(RRupr)                  \
    X(RRuptm)                 \
    X(RRdntm)                 \
    X(RRslp)                  \
    X(atrigrt)                \
    X(entrycnt)               \
    X(exitcnt)                \
    X(enatachy)               \
    X(chkAutoPol)             \
    X(chkarc)                 \
    X(MRI)                    \
    X(butNiteRT)              \
    X(chkNite)                \
    X(butNitemin)             \
    X(butNitehrs)             \
    X(chkSwdayrt)             \
    X(butDaymin)              \
    X(butDayhrs)              \
    X(butLdMon)               \
    X(chkPVC)                 \
    X(chkVSP)                 \
    X(chkNCAP)                \
    X(chkAF)                  \
    X(rsv41)                  \
    X(Lv2a)                   \
    X(btlvPol)                \
    X(chkLvFst)               \
    X(chkLVOnly)              \
    X(btAMA)                  \
    X(btAMV)

struct ParamSet {
#define PACER_PARAM_MEMBER(name) std::int16_t name = 0;
    PACER_PARAM_FIELDS(PACER_PARAM_MEMBER)
#undef PACER_PARAM_MEMBER
    bool operator==(const ParamSet&) const = default;
};

// One name per field, for tables that address fields by number.
enum class ParamField : std::uint8_t {
#define PACER_PARAM_ENUM(name) name,
    PACER_PARAM_FIELDS(PACER_PARAM_ENUM)
#undef PACER_PARAM_ENUM
};

inline constexpr std::size_t kParamFieldCount = 71;

struct ParamFieldInfo {
    std::string_view name;
    std::int16_t ParamSet::*member;
};

extern const std::array<ParamFieldInfo, kParamFieldCount> kParamFields;

inline std::int16_t& fieldRef(ParamSet& set, ParamField f) {
    return set.*(kParamFields[static_cast<std::size_t>(f)].member);
}
inline std::int16_t fieldValue(const ParamSet& set, ParamField f) {
    return set.*(kParamFields[static_cast<std::size_t>(f)].member);
}
inline std::string_view paramFieldName(ParamField f) { return kParamFields[static_cast<std::size_t>(f)].name; }

inline constexpr std::int16_t kTrue = -1;
inline constexpr std::int16_t kFalse = 0;

// The three flags held as -1/0 in the working set and as 1/0 in the
// programmed set.
bool isConvertedFlag(ParamField f);

// The fields the change marks never compare.
bool isUncomparedField(ParamField f);

// The programmed set that copying `working` gives: every field unchanged but
// the converted flags, which become 1 for -1 and 0 for anything else.
ParamSet programmedFormOf(const ParamSet& working);

// The working set that cancelling edits gives: the programmed set copied
// back, `ldyavi` and `chkarc` -1 for 1 and 0 otherwise, `MRI` 0 for 0 and -1
// otherwise. The "MRI Safe" menu item is checked when the result's MRI is -1.
ParamSet cancelEdits(const ParamSet& programmed);

// True when the working value of field `f` differs from its programmed
// value, the converted flags compared in their programmed form.
bool fieldChanged(const ParamSet& working, const ParamSet& programmed, ParamField f);

// True when any compared field differs (the changes-pending state).
bool changesPending(const ParamSet& working, const ParamSet& programmed);
