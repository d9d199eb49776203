#pragma once
// The options dialog window `frmOptions`: two check boxes in a frame, a
// label, OK and Cancel. It lays itself out on every activation.
#include <QWidget>

#include "dialogs/options_dialog.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;

class frmOptions : public QWidget {
    Q_OBJECT
public:
    explicit frmOptions(QWidget* owner);

    void apply(const OptionsView& view);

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
};
