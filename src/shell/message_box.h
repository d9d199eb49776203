#pragma once
// The program's own message box `fmsg`: a text, one or two buttons and an
// optional icon. Every error, warning and question goes through spmsgbox.
#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

class fmsg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidthTwips = 4800;
    static constexpr int kHeightTwips = 2565;
    static constexpr int kButtonWidthTwips = 975;
    static constexpr int kButtonHeightTwips = 375;
    static constexpr int kIconPx = 32;
    static constexpr int kIconOffsetPx = 9;

    explicit fmsg(QWidget* owner);

    // Lays the box out for a text, button captions and an icon name, as
    // spmsgbox does before it shows the box.
    void prepare(const QString& sptext, const QString& spretry, const QString& spcancel,
                 const QString& spicon);

    QLabel* Label1;
    QPushButton* Cretry;
    QPushButton* Ccncl;
    QLabel* Iinfo;
    QLabel* Icritical;
    QLabel* Iexclam;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    friend int spmsgbox(const QString&, const QString&, const QString&, const QString&);
    int result_ = 0;
};

// The message box being shown, or nullptr; the receive handler presses its
// first button or closes it on certain event frames.
fmsg* openMessageBox();

// Shows the message box modally and returns 1 for the first button, 2 for the
// second and 0 when the box was closed any other way. An empty `spcancel`
// leaves out the second button; `spicon` is "info", "crit" or "excl" (exact),
// any other name shows no icon. Showing the box closes the busy window and
// sets the wand port's receive threshold to 46, so event frames are handled
// while the box is open.
int spmsgbox(const QString& sptext, const QString& spretry, const QString& spcancel,
             const QString& spicon);
