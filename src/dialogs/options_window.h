#pragma once
// The options dialog window `OptionsWindow`: two check boxes in a frame, a
// label, OK and Cancel. It lays itself out on every activation.
#include <QWidget>

#include "dialogs/options_dialog.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;

class OptionsWindow : public QWidget {
    Q_OBJECT
public:
    explicit OptionsWindow(QWidget* owner);

    void apply(const OptionsView& view);

    // What the dialog sets: 0 the lead monitor, 1 the automatic measurement.
    int selector() const { return selector_; }
    void setSelector(int selector) { selector_ = selector; }

    QGroupBox* Frame1;
    QCheckBox* Chk1;
    QCheckBox* Chk2;
    QLabel* Label1;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;

signals:
    void activated();

protected:
    bool event(QEvent* event) override;

private:
    int selector_ = 0;
};
