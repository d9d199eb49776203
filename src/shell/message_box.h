#pragma once
// The program's own message box `MessageBox`: a text, one or two buttons and an
// optional icon. Every error, warning and question of every folder goes
// through it: the wiring puts it behind showMessage (platform/user_dialogs.h).
#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

class MessageBox : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidthTwips = 4800;
    static constexpr int kHeightTwips = 2565;
    static constexpr int kButtonWidthTwips = 975;
    static constexpr int kButtonHeightTwips = 375;
    static constexpr int kIconPx = 32;
    static constexpr int kIconOffsetPx = 9;

    explicit MessageBox(QWidget* owner);

    // Lays the box out for a text, button captions and an icon name, as
    // askWithMessageBox does before it shows the box.
    void prepare(const QString& sptext, const QString& spretry, const QString& spcancel, const QString& spicon);

    // The answer of the box shown last: 1, 2, or 0 when it was closed otherwise.
    static int lastResult();
    // Closes the box with the answer that commits the user to least
    // (leastCommittingAnswer of its buttons).
    void answerLeastCommitting();

    QLabel* Label1;
    QPushButton* Cretry;
    QPushButton* Ccncl;
    QLabel* Iinfo;
    QLabel* Icritical;
    QLabel* Iexclam;

signals:
    // The box is on the screen and waits for its answer.
    void shown();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    friend int askWithMessageBox(const QString&, const QString&, const QString&, const QString&);
    int result_ = 0;
};

// The message box being shown, or nullptr.
MessageBox* openMessageBox();

// A message text as the box shows it: carriage returns become line breaks.
QString messageBoxText(QString text);

// What showing any box does first: the busy window closes and the box holds
// the wand's link with the receive event on, so the stream is drawn and event
// frames are handled while the box is open. endOfMessage gives the link back
// to the holder beneath the box.
void prepareForMessage();
void endOfMessage();

// Shows the message box modally and returns 1 for the first button, 2 for the
// second and 0 when the box was closed any other way. An empty `spcancel`
// leaves out the second button; `spicon` is "info", "crit" or "excl" (exact),
// any other name shows no icon.
int askWithMessageBox(const QString& sptext, const QString& spretry, const QString& spcancel, const QString& spicon);

// The box being shown answered as an event frame answers it: 1 presses its
// first button, 0 closes it without an answer. False when no box shows.
bool answerShownMessageBox(int button);

// Closes every message box being shown (a box opened on top of another
// included), each with its least committing answer.
void closeShownMessageBoxes();
// Closes the notices (boxes of one button) being shown, as closeShownMessageBoxes does.
void closeShownNotices();
