// Steps shared by several families' screens.
#include "panel/panel_screens_common.h"

#include "panel/panel_text.h"
#include "platform/text_table.h"

namespace panel {

// Fills the panel controls that several families' screens have in common, taking field codes from
// the working set and wording from the numbered text table. Each step acts directly on the run
// inside the context, so a later step sees what an earlier one stored. The two hysteresis steps
// write the same controls and depend on flags that must be settled before they run. Check boxes go
// mostly through setCheck, whose click handling can write fields back, which is why fields are
// read again afterwards.
std::string res(int id) { return numberedText(static_cast<std::int16_t>(id)); }
std::string onOff(bool on) { return res(on ? 131 : 132); }

void chamberFrameCaptions(const Ctx& c) {
    struct FrameText {
        std::string_view frame, chamber;
        int text;
    };
    static constexpr FrameText kFrames[] = {
        {"Fram", "A ", 6},  {"frvm", "V ", 6},   {"Frpw", "A ", 7},   {"Frvpw", "V ", 7},
        {"Frsen", "A ", 8}, {"Frvsen", "V ", 8}, {"Frref", "A ", 10}, {"Frvref", "V ", 10},
    };
    for (const FrameText& f : kFrames) c.at(f.frame).caption = std::string(f.chamber) + res(f.text);
}

// Code 0 means off; other codes are multiples of the step, so code 3 with a step of 2 reads "6
// bpm". Does nothing unless rate hysteresis is on, leaving the shared controls to
// avHysteresisStep.
void rateHysteresisStep(const Ctx& c, double stepBpm) {
    if (!c.run.rateHysOn) return;
    const ParamSet& w = c.run.working;
    c.at("Frhys").caption = res(9);
    c.setCheck("Hsrch", w.Hsrch != 0);
    if (c.run.working.lhy != 0) {
        c.at("lhy").caption = panelNumberText(stepBpm * c.run.working.lhy) + " bpm";
        c.at("Hsrch").enabled = true;
    } else {
        c.at("lhy").caption = res(132);
        // Search has no meaning without hysteresis, so the box set from its field above is cleared
        // again and locked.
        c.setCheck("Hsrch", false);
        c.at("Hsrch").enabled = false;
    }
}

// Counterpart of rateHysteresisStep on the same three controls, in steps of 10 ms: lhyav 3 reads
// "30 ms".
void avHysteresisStep(const Ctx& c) {
    if (!c.run.avHysOn) return;
    c.at("Frhys").caption = "AV " + res(9);
    c.setCheck("Hsrch", c.run.working.Hsrchav != 0);
    if (c.run.working.lhyav != 0) {
        c.at("lhy").caption = panelNumberText(10.0 * c.run.working.lhyav) + " ms";
        c.at("Hsrch").enabled = true;
    } else {
        c.at("lhy").caption = res(132);
        c.setCheck("Hsrch", false);
        c.at("Hsrch").enabled = false;
    }
}

void atachyValues(const Ctx& c) {
    c.setCheck("enatachy", c.run.working.enatachy != 0);
    // Read after setCheck, because the click handling may have changed the field.
    const bool on = c.run.working.enatachy != 0;
    // Trigger rate code 35 gives 80 + 2*35 = 150; count code 3 gives 4 * 2^3 = 32.
    static constexpr CaptionRule kRules[] = {
        {"atrigrt", ParamField::atrigrt, Fmt::Lin, 80, 2},
        {"entrycnt", ParamField::entrycnt, Fmt::Pow2, 4},
        {"exitcnt", ParamField::exitcnt, Fmt::Pow2, 4},
    };
    for (const CaptionRule& r : kRules) c.at(r.control).enabled = on;
    if (on) {
        applyCaptions(c, kRules);
    } else {
        for (const CaptionRule& r : kRules) c.at(r.control).caption = "--";
    }
}

// upperBase is the upper rate shown for code 0, and each code adds 2. RRuptm code 2 reads 30.
void rateResponseValues(const Ctx& c, double upperBase) {
    const CaptionRule rules[] = {
        {"RRupr", ParamField::RRupr, Fmt::Lin, upperBase, 2},
        {"RRslp", ParamField::RRslp, Fmt::Lin, 1, 1},
        {"RRuptm", ParamField::RRuptm, Fmt::Lin, 10, 10},
        {"RRdntm", ParamField::RRdntm, Fmt::Lin, 1, 1},
    };
    applyCaptions(c, rules);
}

void mriItem(const Ctx& c, bool marksChange) {
    c.at("MRI").visible = true;
    c.at("MRI").checked = c.run.working.MRI == kTrue;
    // Only ever raises the mark, so a change found earlier stays pending.
    if (marksChange && fieldChanged(c.run.working, c.run.programmed, ParamField::MRI)) c.run.changePending = 1;
}

void nightRateStep(const Ctx& c) {
    ParamSet& w = c.run.working;
    static constexpr CaptionRule kNight[] = {
        {"butNiteRT", ParamField::butNiteRT, Fmt::Lin, 30, 2},   {"butNitehrs", ParamField::butNitehrs, Fmt::Lin, 0, 1},
        {"butNitemin", ParamField::butNitemin, Fmt::Lin, 0, 15}, {"butDayhrs", ParamField::butDayhrs, Fmt::Lin, 0, 1},
        {"butDaymin", ParamField::butDaymin, Fmt::Lin, 0, 15},
    };
    c.setCheck("chkNite", w.chkNite != 0);
    // Night rate excludes rate drop: its field is cleared here, so featuresAndRateDrop must run
    // later to see that.
    if (w.chkNite == 1) {
        c.at("chkRtDrp").enabled = false;
        w.btrtdrp = 0;
    } else {
        w.chkSwdayrt = 0;
    }
    c.setCheck("chkSwdayrt", w.chkSwdayrt != 0);
    if (w.chkSwdayrt == 1) c.at("act").visible = true;
    applyCaptions(c, kNight);
    // Taken from the box as it stands after its click handling; when off, dashes replace the
    // captions just written, while the stored codes stay.
    const bool on = c.at("chkNite").checked;
    for (const CaptionRule& r : kNight) {
        c.at(r.control).enabled = on;
        if (!on) c.at(r.control).caption = "-";
    }
    c.at("chkSwdayrt").enabled = on;
}

void featuresAndRateDrop(const Ctx& c) {
    const ParamSet& w = c.run.working;
    c.at("btAM").caption = onOff(w.btAMA == 1 || w.btAMV == 1);
    c.setCheck("chkPVC", w.chkPVC != 0);
    c.setCheck("chkVSP", w.chkVSP != 0);
    c.setCheck("chkNCAP", w.chkNCAP != 0);
    c.setCheck("chkAF", w.chkAF != 0);
    c.setCheck("chkRtDrp", c.run.working.btrtdrp != 0);
    if (c.run.working.btrtdrp == 0) {
        for (std::string_view f : {"frmrtdrate", "frmrtdlmt", "frmrtddt"}) c.at(f).visible = false;
    } else {
        ControlState& rate = c.at("frmrtdrate");
        ControlState& det = c.at("frmrtddt");
        ControlState& lmt = c.at("frmrtdlmt");
        rate.top = c.at("v2a").top;
        det.left = c.at("frmAT").left;
        det.top = c.at("Fpolarity").top;
        lmt.left = det.left;
        // The limit frame sits under the detection frame, which must be placed first: top 100,
        // height 60 and gap 3 give 163.
        lmt.top = det.top + det.height + c.facts.gapY;
        rate.visible = det.visible = lmt.visible = true;
    }
    static constexpr CaptionRule kRateDrop[] = {
        {"btrtdrate", ParamField::btrtdrate, Fmt::Tag, 0, 0, ValueTableId::frdrt_RD, " BPM"},
        {"btrtdprd", ParamField::btrtdprd, Fmt::TagNum, 0, 0, ValueTableId::Frmbeats_rdbeats, " Beats"},
        {"btrtdup", ParamField::btrtdup, Fmt::Lin, 30, 2, {}, " BPM"},
        {"btrtdlo", ParamField::btrtdlo, Fmt::Lin, 30, 2, {}, " BPM"},
        {"btrtddt1", ParamField::btrtddt1, Fmt::Tooltip, 0, 0, ValueTableId::Frmbeats_rdbeats, " Beats"},
        {"btrtddt2", ParamField::btrtddt2, Fmt::Tooltip, 0, 0, ValueTableId::Frmbeats_rdbeats, " Beats"},
    };
    // Captions are written even while the frames are hidden.
    applyCaptions(c, kRateDrop);
}

// Steps of 0.4 from 0.2, so code 14 is 5.8; code 15 breaks the series with 6.4, not 6.2.
std::string newerAtrialSens(int i) { return panelNumberText(i == 15 ? 6.4 : 0.2 + 0.4 * i); }
// Code 14 is 14.5, but code 15 is 16, not 15.5.
std::string newerVentricularSens(int i) { return panelNumberText(i == 15 ? 16 : i + 0.5); }

// For fpol2 and fpol3 any nonzero value reads "Uni"; for fpol1 only 1 does.
void polarity(const Ctx& c, std::string_view paceV) {
    const ParamSet& w = c.run.working;
    c.at("fpol(2)").caption = w.fpol2 == 0 ? "A Bi" : "A Uni";
    c.at("fpol(3)").caption = std::string(paceV) + (w.fpol3 == 0 ? " Bi" : " Uni");
    c.at("fpol(1)").caption = w.fpol1 == 1 ? "S Uni" : "S Bi";
}

}  // namespace panel
