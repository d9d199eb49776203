#pragma once
// F4, the urgent programming key, as the program's own key: pressed in any
// window of the program (the main window, every other window, a message box,
// the input box, a file or printer dialog, an open menu) it is taken at once,
// whichever widget has the keyboard. No widget sees it (a list box's F4
// does not open its list), and the main window's menu shortcut never fires
// for it, so one press is one urgent programming.
#include <QObject>

class MainWindow;

class UrgentKey : public QObject {
    Q_OBJECT
public:
    // Watches every key of the application for as long as `main` lives;
    // presses count once its start-up has run.
    explicit UrgentKey(MainWindow* main);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MainWindow* main_;
};
