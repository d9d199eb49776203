#pragma once
// The threshold window `Fthr` ("Threshold Measurement"): the strip of the
// parameters in force during the test, the choice of the tested parameter
// and the chamber, Start/Next, End and Automatic. It shows plain data and
// reports what the user does through signals; the test itself lives in
// ThresholdTest and the program around it decides what each signal does.
#include <QMap>
#include <QString>
#include <QWidget>

#include "threshold/threshold_rules.h"
#include "threshold/threshold_strip.h"
#include "threshold/threshold_test.h"

class FlatButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;

class ThresholdWindow : public QWidget {
    Q_OBJECT
public:
    // The window's captions; the design captions until the program puts the
    // numbered texts in.
    struct Captions {
        QString rate = QStringLiteral("Rate");
        QString mode = QStringLiteral("Mode");
        QString pulseWidth = QStringLiteral("Pulse Width");
        QString amplitude = QStringLiteral("Amplitude");
        QString sensing = QStringLiteral("Sensing");
        QString upperRate = QStringLiteral("Upper Rate");
        QString start = QStringLiteral("Start");
        QString end = QStringLiteral("End");
        QString automatic = QStringLiteral("Automatic");
    };

    explicit ThresholdWindow(QWidget* owner = nullptr);

    // Labels, Start, End and Automatic from `captions`; options enabled and
    // Automatic hidden, as each opening of the window sets them.
    void setCaptions(const Captions& captions);
    // The chamber list as the window's load fills it (no chamberChosen signal).
    void setChamberList(const threshold::ChamberList& list);
    // The strip: which labels and buttons show, each button with the caption
    // of the main-window button the layout names in `mainCaptions` (keyed by
    // object name: lrbpm, lmo, lp, lvp, lv2pw, lam, lvm, Lv2a, lstt, lstv,
    // lavi, lav2, lurr); the mode button shows `lmo`.
    void showStrip(const threshold::StripLayout& layout, const QMap<QString, QString>& mainCaptions);
    // Start's caption and the enabled states an action of the test sets.
    void applyButtons(const threshold::WindowButtons& buttons, const QString& startCaption);
    // disbut: the strip (but the amplitude button), options and chamber list disabled.
    void disableChoices();
    // Places the window over the main window's panel, as its opening does.
    void placeOverPanel(int panelLeft, int panelTop);
    // While held, a close of the window is reported (closeRequested) and
    // waits until the test has ended.
    void setHoldClose(bool hold) { holdClose_ = hold; }

    // The option selected, shown or not; the one both shown and selected.
    threshold::Tested selectedOption() const;
    threshold::Tested testedOption() const;
    void selectOption(threshold::Tested tested);
    int chamberIndex() const;
    bool chamberListVisible() const;
    void setChamberIndex(int index);
    bool autoChecked() const;
    void setAutoChecked(bool checked);
    // Position and size of a strip button inside the window, in pixels.
    QRect stripButtonGeometry(threshold::StripButton button) const;

    QLabel* Label[9] = {};  // Label1 .. Label8 at 1 .. 8
    FlatButton* thrrate;
    FlatButton* thrmode;
    FlatButton* thrpw;
    FlatButton* thrampl;
    FlatButton* thrsens;
    QPushButton* thrpavd;
    QPushButton* thrsavd;
    QPushButton* thrupr;
    QRadioButton* thropamp;
    QRadioButton* thrOPPW;
    QRadioButton* thropsen;
    QComboBox* cmbChamber;
    QPushButton* thrstart;
    QPushButton* thrend;
    QCheckBox* chkAuto;

signals:
    void startClicked();
    void endClicked();
    void autoClicked(bool checked);
    void optionChosen(threshold::Tested tested);
    void chamberChosen(int index);
    // A strip button was clicked; (clickX, clickY): where the mouse went down
    // inside it, in twips.
    void stripButtonClicked(threshold::StripButton button, double clickX, double clickY);
    // A click on the window itself.
    void windowClicked();
    // The user asked to close the window while it is held open.
    void closeRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* stripButton(threshold::StripButton button) const;
    void connectFlat(FlatButton* b, threshold::StripButton button);

    bool holdClose_ = false;
    double clickX_ = 0, clickY_ = 0;
};
