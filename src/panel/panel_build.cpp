/*
 * Gives the panel's buttons their starting captions from a fixed table and turns the battery label
 * green, before a refresh has worked out any value. Rows are matched to buttons by object name,
 * and nothing is stored beyond the widgets themselves.
 */
#include "panel/panel_build.h"

#include <QLabel>

#include "platform/flat_button.h"

namespace {

struct DesignCaption {
    // Compared as plain text, so the brackets in a name like "avi(0)" are part of the object name.
    const char* control;
    const char* caption;
};

// What each parameter button reads before the first refresh.
constexpr DesignCaption kDesignCaptions[] = {
    {"lmo", "VVI"},           {"lrbpm", "70 BPM"},       {"lrms", "860 ms"},
    {"lam", "5.0 Volts"},     {"lvm", "5.0 Volts"},      {"Lv2a", "5.0 V"},
    {"btlvPol", "Uni"},       {"lp", "0.5 ms"},          {"lvp", "0.5 ms"},
    {"lv2pw", "0.5 ms"},      {"lstt", "1.5 mV"},        {"lstv", "1.8 mV"},
    {"lrpp", "328 ms"},       {"lrvp", "328 ms"},        {"lpvarp", "328 ms"},
    {"lhy", "0 %"},           {"lsii", "0 ms"},          {"lbp", "68 ms"},
    {"lurr", "119 BPM"},      {"lur1", "Wenkebk"},       {"lavi", "141 ms"},
    {"lav2", "140 ms"},       {"ldyavi", "OFF"},         {"avi(0)", "131 ms"},
    {"avi(1)", "131 ms"},     {"avi(2)", "131 ms"},      {"dyrt1", "116 bpm"},
    {"dyrt2", "116 bpm"},     {"fpol(1)", "Sens Bipol"}, {"fpol(2)", "A Bipolar"},
    {"fpol(3)", "V Bipolar"}, {"butLdMon", "Lead Mon"},  {"lbiv", "OFF"},
    {"lalvi", "141 ms"},      {"btAM", "OFF"},           {"btrtdrp", "OFF"},
    {"btrtdrate", "96 PPM"},  {"btrtdprd", "180 Beats"}, {"btrtdup", "64 BPM"},
    {"btrtdlo", "50 BPM"},    {"btrtddt1", "12 Beats"},  {"btrtddt2", "3 Beats"},
    {"RRupr", "120"},         {"RRuptm", "30"},          {"RRdntm", "5"},
    {"RRslp", "2"},           {"atrigrt", "150"},        {"entrycnt", "8"},
    {"exitcnt", "8"},         {"butNiteRT", "50"},       {"butNitehrs", "22"},
    {"butNitemin", "00"},     {"butDayhrs", "06"},       {"butDaymin", "00"},
};

}  // namespace

// Run this before PanelDisplay::learnControls, which reads the captions off the widgets once.
// Captions set after that would be missing from its record.
void initPanelCaptions(QWidget& window) {
    // findChild also searches nested frames. A row whose name has no FlatButton in the window is
    // skipped.
    for (const DesignCaption& d : kDesignCaptions)
        if (auto* b = window.findChild<FlatButton*>(QString::fromLatin1(d.control)))
            b->setCaption(QString::fromLatin1(d.caption));
    // The battery label is bright green until a battery reading writes it.
    if (auto* bats = window.findChild<QLabel*>(QStringLiteral("bats")))
        bats->setStyleSheet(QStringLiteral("color: rgb(0, 255, 0);"));
}
