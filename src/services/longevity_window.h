#pragma once
// The longevity window `Flong`: the pacing parameters that drive the battery
// drain (rate, pulse widths and amplitudes of the paced chambers, the mode),
// a pacing duty to choose, and the estimated and remaining battery life. It
// takes its values as plain data and reports clicks on its parameter buttons
// through a signal; the buttons edit nothing themselves (whoever shows the
// window opens the main window's picker for them and hands new values back).
#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>

#include "services/longevity_layout.h"

class FlatButton;
class QComboBox;
class QGroupBox;
class QLabel;

// What the window shows and computes from.
struct LongevityData {
    std::int16_t modelCode = 0;  // `ModelCode`
    QString modeCaption;         // caption of the main window's mode button `lmo`
    bool bivCaptionOn = false;   // the main window's `lbiv` reads "ON"
    bool chkBivTicked = false;   // the main window's check box `chkBiv` is ticked
    // The panel's values without units (`LongRateTxt` ...): rate in bpm,
    // pulse widths in ms, amplitudes in volts.
    QString rate, pw, amp, vpw, vamp, lvpw, lvamp;
    double battVolts = 0.0;  // `BattVolts`; 0 without a battery reading
};

class LongevityWindow : public QWidget {
    Q_OBJECT
public:
    explicit LongevityWindow(QWidget* owner = nullptr);

    // Lays the window out for the data's model and mode from its design
    // state: captions, mode, rows, button captions and the estimate; then
    // centres it on its owner. Runs when the window opens and again when
    // another model is chosen while it is open.
    void load(const LongevityData& data);
    // Copies the data's values onto the buttons and computes the estimate
    // again, without laying the rows out anew (a picker opened from here
    // stored a value).
    void recompute(const LongevityData& data);
    const LongevityData& data() const { return data_; }

    // Controls, by their object names.
    QGroupBox* Frame3;
    QComboBox* Cmode;
    FlatButton* Flongrate;
    QComboBox* Combo1;
    QLabel* lpw;
    FlatButton* Flongpw;
    QLabel* lvpw;
    FlatButton* FlongVpw;
    QLabel* lamp;
    FlatButton* Flongamp;
    QLabel* lvamp;
    FlatButton* FlongVamp;
    QLabel* lvpw1;
    FlatButton* flonglvpw;
    QLabel* lvpwUnit;  // "Label1(2)"
    QLabel* LVamp1;
    FlatButton* FlongLVamp;
    QGroupBox* Frame5;
    QLabel* estimatedLife;  // "Label1(15)"
    QLabel* Label4;
    QGroupBox* Frame6;
    QLabel* remainingLife;  // "Label1(17)"
    QLabel* Cbat;

signals:
    // A parameter button was clicked: open the picker of its main-window
    // button (longevity::kParameterButtons names it).
    void parameterButtonClicked(longevity::ParameterButton which);
    // The user chose another pacing duty; the estimate has run with it.
    void dutyChanged(const QString& duty);

private:
    void showButtonCaptions();
    void estimate();

    LongevityData data_;
    std::array<FlatButton*, longevity::kParameterButtonCount> buttons_{};
};
