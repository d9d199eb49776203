#pragma once
// The temporary-programming window (`tfrm`): the rate button with its rate
// picker, the chamber options of the newer family, Program and Cancel/Exit.
// It shows the state it is given and reports the user's actions as signals;
// the run itself belongs to the temporary-programming state machine.
#include <QPointF>
#include <QPointer>
#include <QWidget>
#include <string>

#include "services/temporary_programming.h"
#include "services/temporary_rate.h"

class FlatButton;
class PickerWindow;
class QRadioButton;

// What the window lays itself out from when it opens.
struct TemporaryWindowSetup {
    std::int16_t modelCode = 0;
    int modeIndex = 0;        // working pacing mode (ParamSet.lmo)
    std::string modeCaption;  // caption of the main window's mode button
    bool pacemakerIdentified = false;
};

class TemporaryProgrammingWindow : public QWidget {
    Q_OBJECT
public:
    explicit TemporaryProgrammingWindow(QWidget* owner);

    // Lays the window out as it opens: rate index 14 of the model's table,
    // the chamber options of the mode, Program only with a pacemaker identified.
    void setUp(const TemporaryWindowSetup& setup);
    const services::TemporaryRate& rate() const { return rate_; }
    bool atriumChosen() const;
    // The buttons as the state machine leaves them.
    void showView(const services::TempView& view);
    // Flashes the title once (each active status of the pacemaker).
    void flashTitle();
    int flashCount() const { return flashes_; }
    // The rate picker while it is open.
    PickerWindow* ratePicker() const;
    void closeRatePicker();
    // While held, the close box only asks (closeRequested) and the window
    // stays until closeNow().
    void holdClose(bool held) { closeHeld_ = held; }
    void closeNow();

signals:
    void programClicked();  // tempprg
    void endClicked();      // tempclc: Cancel while active, Exit otherwise
    void rateChosen(int index);
    void closeRequested();
    void closed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void openRatePicker();
    void chooseRate(int index);

    std::int16_t modelCode_ = 0;
    services::TemporaryRate rate_;
    FlatButton* rateButton_;   // temprt
    FlatButton* program_;      // tempprg
    FlatButton* end_;          // tempclc
    QRadioButton* atrium_;     // opAtr
    QRadioButton* ventricle_;  // opVtr
    QPointer<PickerWindow> picker_;
    QPointF clickTwips_;
    bool closeHeld_ = false;
    bool closing_ = false;
    bool answeringClose_ = false;
    bool closedOnce_ = false;
    int flashes_ = 0;
};
