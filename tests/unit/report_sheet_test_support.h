#pragma once
// Report sheets for the report's table tests: a panel whose every button
// shows its own object name (so a test sees which button a value came
// from), or the real panel refreshed from a model's power-on defaults.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "model/value_tables.h"
#include "panel_test_support.h"
#include "reports/report_design.h"
#include "reports/report_layout.h"

namespace report_test {

using namespace report;

// The panel's value buttons the report copies.
inline constexpr const char* kReportButtons[] = {
    "fpol(1)", "fpol(2)",  "fpol(3)",  "lrbpm",     "lam",        "lp",         "lstt",      "lrpp",
    "lurr",    "lvm",      "lvp",      "lstv",      "lrvp",       "lpvarp",     "lur1",      "lavi",
    "lbp",     "lhy",      "lav2",     "ldyavi",    "dyrt1",      "dyrt2",      "avi(0)",    "avi(1)",
    "avi(2)",  "lv2pw",    "lalvi",    "Lv2a",      "btrtdrp",    "btrtdrate",  "btrtdprd",  "btrtdup",
    "btrtdlo", "btrtddt1", "btrtddt2", "btAM",      "RRupr",      "RRslp",      "RRuptm",    "RRdntm",
    "atrigrt", "entrycnt", "exitcnt",  "butNiteRT", "butNitehrs", "butNitemin", "butDayhrs", "butDaymin",
};

// A panel for `model` in `mode` whose buttons read their own names.
inline ReportSource namedSource(std::int16_t model, const std::string& mode) {
    ReportSource s;
    s.modelCode = model;
    for (const char* name : kReportButtons) s.panel.at(name).caption = name;
    s.panel.at("lbiv").caption = "OFF";
    s.panel.at("ldyavi").caption = "OFF";
    s.panel.at("btrtdrp").caption = "OFF";
    s.panel.at("lur1").caption = "Wenkebk";
    s.panel.at("lmo").caption = mode;
    s.panel.at("Frhys").caption = "Hysteresis";
    s.panel.at("sno").caption = " 512";
    s.panel.at("model").caption = "Model-" + std::to_string(model);
    s.panel.at("bats").caption = "2.78 V  OK";
    s.impA = "NA";
    s.impV = "650";
    s.impLV = "<<250";
    return s;
}

inline void tick(ReportSource& s, const char* box, bool on = true) { s.panel.at(box).checked = on; }

// The real panel refreshed from `model`'s power-on defaults in mode index
// `mode`, with a pacemaker identified.
inline ReportSource panelSource(std::int16_t model, std::int16_t mode, std::int32_t serial = 512) {
    PanelRun run = panel_test::defaultsRun(model);
    run.working.lmo = mode;
    refreshPanel(run, panel_test::factsFor(model, serial));
    ReportSource s;
    s.modelCode = model;
    s.panel = run.view;
    s.working = run.working;
    s.impA = "NA";
    s.impV = "650";
    return s;
}

inline std::int16_t modeIndex(std::string_view mode) {
    for (std::size_t i = 0; i < ModeNames.size(); ++i)
        if (ModeNames[i] == mode) return static_cast<std::int16_t>(i);
    ADD_FAILURE() << "no mode " << mode;
    return 0;
}

inline ReportSheet sheetOf(const ReportSource& s) { return buildReportSheet(s, std::nullopt, "05/03/24"); }

// One label as the sheet must show it; a null text only checks visibility.
struct Shown {
    std::string name;
    const char* text;
    bool visible = true;
};

inline void expectShown(const ReportSheet& sheet, std::initializer_list<Shown> cases, const std::string& what) {
    for (const Shown& c : cases) {
        const SheetControl* control = sheet.find(c.name);
        ASSERT_NE(control, nullptr) << what << ": " << c.name;
        EXPECT_EQ(control->visible, c.visible) << what << ": " << c.name;
        if (c.text) {
            EXPECT_EQ(control->text, c.text) << what << ": " << c.name;
        }
    }
}

inline void expectHidden(const ReportSheet& sheet, std::initializer_list<std::string> names, const std::string& what) {
    for (const std::string& name : names) EXPECT_FALSE(sheet.isVisible(name)) << what << ": " << name;
}

inline std::string L2(int i) { return label2(i); }
inline std::string L3(int i) { return label3(i); }

}  // namespace report_test
