#pragma once
// The window "Implant Data" (`frmPinfo`): patient, doctor and hospital data
// kept in the pacemaker, edited here. Its number boxes check what is typed or
// pasted into them; the implant date can be chosen on a calendar. Read, Write
// and the window's close are reported as signals, and the fields go in and
// out as plain data.
#include <QWidget>
#include <array>

#include "services/implant_data_block.h"
#include "services/implant_data_validation.h"

class QCalendarWidget;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class ImplantDataWindow : public QWidget {
    Q_OBJECT
public:
    explicit ImplantDataWindow(QWidget* owner);

    // The fields as the user left them; names as bytes of the ANSI code page
    // (a character it lacks becomes "?").
    services::ImplantFields fields() const;
    // Fills the fields a Read brought; a lead list whose field is none keeps its selection.
    void showFields(const services::ImplantFields& fields);
    // The implant date as a Write leaves it shown (trimmed).
    void showImplantDate(const QString& date);
    // The pacemaker's serial number as the main window shows it.
    void setPacerSerial(const QString& caption);
    // Read, Write, Cancel and the close are off while an exchange runs.
    void setExchangeRunning(bool running);
    // Gives the focus to the box a refused Write names.
    void focusBox(const QString& objectName);

signals:
    void readClicked();
    void writeClicked();
    // A number box was given what it does not take: the message to show
    // (`numbersOnly`: the system's message box with "OK" and icon "info",
    // else a plain message box with OK); the box's text changes after it.
    void inputRefused(const QString& message, bool numbersOnly);
    void closed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QLineEdit* numberBox(services::ImplantBox box, QWidget* parent, int left, int top, int width);
    void judgeEdit(services::ImplantBox box, QLineEdit* edit);
    void openCalendar();

    QLineEdit* patientName_;                                      // pname
    QLineEdit* doctorName_;                                       // drname
    QLineEdit* hospital_;                                         // hname
    QLineEdit* implantDate_;                                      // impldt
    QRadioButton* male_;                                          // opMale
    QRadioButton* female_;                                        // opFemale
    QLineEdit* pacerSerial_;                                      // pacerno
    QComboBox* atrialLead_;                                       // cmbALead
    QComboBox* ventricularLead_;                                  // cmbVLead
    QComboBox* lvLead_;                                           // cmbLVLead
    std::array<QLineEdit*, services::kImplantBoxCount> boxes_{};  // by ImplantBox
    QPushButton* read_;                                           // cmdRDinfo
    QPushButton* write_;                                          // cmdWRinfo
    QPushButton* cancel_;                                         // cmdCncl
    QPushButton* calendarButton_;                                 // cmdCal1
    QCalendarWidget* calendar_;                                   // cal1
    bool closedOnce_ = false;
    bool exchangeRunning_ = false;
};
