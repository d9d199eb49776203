#pragma once
// The flat push button used for every parameter, value and command button:
// caption, tag, tooltip, text colour, three numbered states (1 pressed,
// 3 held, 5 marked), the selection mark (ButSel with OptionButton), a click,
// a mouse-down reporting the point in twips, and a second click.
#include <QAbstractButton>
#include <QColor>
#include <QString>

class FlatButton : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(QString Tag READ tag WRITE setTag)
    Q_PROPERTY(bool ButSel READ butSel WRITE setButSel)
    Q_PROPERTY(bool OptionButton READ optionButton WRITE setOptionButton)
public:
    enum State { kPressed = 1, kHeld = 3, kMarked = 5 };

    explicit FlatButton(QWidget* parent = nullptr);
    FlatButton(const QString& caption, QWidget* parent = nullptr);

    QString caption() const { return text(); }
    void setCaption(const QString& caption);
    QString tag() const { return tag_; }
    void setTag(const QString& tag) { tag_ = tag; }
    QColor foreColor() const { return foreColor_; }
    void setForeColor(const QColor& colour);

    // States by number: 1 pressed, 3 held, 5 marked; other numbers are ignored
    // and read as false. Each state is independent of the others.
    bool state(int number) const;
    void setState(int number, bool on);
    bool pressedState() const { return pressed_; }
    bool held() const { return held_; }
    bool marked() const { return marked_; }

    bool butSel() const { return butSel_; }
    void setButSel(bool on);
    bool optionButton() const { return optionButton_; }
    void setOptionButton(bool on);
    // The selection mark shows while both named properties are true.
    bool selectionMarkShown() const { return butSel_ && optionButton_; }

    QSize sizeHint() const override;

signals:
    // Pointer position inside the button in twips, with the mouse button and
    // modifier keys in the 1/2/4 and shift 1/ctrl 2/alt 4 codes.
    void mouseDown(int button, int shift, double x, double y);
    void secondClick(int button, int shift, double x, double y);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // A caption larger than the button is drawn smaller (text_display.h).
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Both face colours (raised and sunken) hide what lies behind the button.
    bool faceIsOpaque() const;

    QString tag_;
    QColor foreColor_ = Qt::black;
    bool pressed_ = false;
    bool held_ = false;
    bool marked_ = false;
    bool butSel_ = false;
    bool optionButton_ = false;
};
