#pragma once
// The parameter panel as the rest of the program calls it. What the panel
// needs of the windows above it it asks through panel::host() (panel_host.h).
#include <QString>

class QColor;

// The refresh that every change ends with: the panel laid out for the model
// and mode, the change marks, the battery, the status reports, the
// validation rules and the patient's name. Message boxes it raises are shown
// in order once the outermost refresh has finished.
void refreshPanel();

// The places the refresh gives its frames and buttons (the AM frame at the
// blanking or at PVARP, the rate-drop frames, the LV buttons) made again for
// the panel as the layout has just placed it; nothing else changes. The
// layout runs this whenever it lays the window out again.
void placePanelAgain();

// True once the patient sheet, a PDF report or a JPEG picture was saved and
// no change is pending since (SessionSaved); the exit asks to save otherwise.
bool sessionSaved();
// The patient sheet, a PDF report or a JPEG picture has been saved.
void setSessionSaved();

// Every common value button of the panel shows "......" (a pacemaker
// outside the catalogue was identified).
void showDotsOnValues();

// The "Unknown Model" state: the message box, serial, battery and mode
// "......", the pacemaker commands off, model code 1, the values "......",
// window caption "Unknown Model". Nothing is decoded, saved or logged.
void showUnknownModel();
// The same state for a saved log whose model is unknown, after the log's
// own message box (no second box).
void showUnknownModelOfLog();

// The change mark (black or blue) that the last refresh gave a box of the
// AV delay picker ("chkLvFst" or "chkLVOnly"); the picker shows it when it
// is loaded after that refresh.
QColor avDelayBoxMark(const QString& box);

// The rule check at the end of every refresh (validation_window.h).
void checkRules();

// The panel's texts the longevity window copies, without units, as the
// last refresh showed them.
struct LongevityTexts {
    QString rate, amp, vamp, lvamp, pw, vpw, lvpw;
};
const LongevityTexts& longevityTexts();

// The layout values the shell's screen layout leaves for the panel screens.
struct PanelLayout {
    double TwipsPerPixX = 15, TwipsPerPixY = 15;
    int PanelGapX = 3, PanelGapY = 3;
    double BtnWidth = 0, BtnHeight = 0;  // twips
    double BtnFontSize = 9;              // points
};
PanelLayout& panelLayout();

// The remark value, the longevity texts and the layout values back to their
// start values; for tests.
void resetPanelState();
