// The controls around the live strip on the main window: freeze, the ECG
// settings frame with its gain and sensitivity sliders, and the strip's size.
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QWidget>

#include "ecg/ecg.h"
#include "ecg/strip_controls.h"
#include "editing/editing.h"
#include "link/link.h"
#include "platform/flat_button.h"

namespace {

// The gain the interface reported last as Lgnval shows it; -1 for any text
// that is no gain.
int shownGain(const QLabel* lgnval) {
    if (!lgnval) return wandLink().ecgGain;
    bool ok = false;
    const int gain = lgnval->text().trimmed().toInt(&ok);
    return ok ? gain : -1;
}

// FREZ: the strip's display stands still, or runs again.
void toggleFreeze(FlatButton* button) {
    markSelectedControl(QApplication::focusWidget(), false);
    button->setState(FlatButton::kPressed, false);
    button->setState(FlatButton::kHeld, false);
    ecgState().EcgFrozen = !ecgState().EcgFrozen;
}

// ecgGain moved: one gain command per step, as the interface knows no
// absolute gain.
void gainMoved(QSlider* slider, int position) {
    EcgState& e = ecgState();
    const int last = e.EcgGainLast;
    if (position != last && telemetry::linkBusy()) {
        // Someone holds the link: no step now, and the slider goes back
        // to the gain the interface has.
        const QSignalBlocker quiet(slider);
        slider->setValue(last);
        return;
    }
    e.EcgGainLast = position;
    for (const telemetry::Command c : gainSliderCommands(last, position)) {
        if (c == telemetry::Command::GainUp)
            raiseEcgGain();
        else
            lowerEcgGain();
    }
}

// ecgSldr moved: the beat threshold moves by the gain's step per position.
void sensitivityMoved(int position, const QLabel* lgnval) {
    EcgState& e = ecgState();
    e.EcgSens = sensitivityAfterSlider(e.EcgSens, shownGain(lgnval), e.EcgSldrLast, position);
    e.EcgSldrLast = position;
}

// ecgSize: the strip covers the lower half of the panel, or stands below it
// again; it keeps drawing at its set-up height and stretches onto the new one.
void toggleStripSize(QWidget* main, QWidget* picture, QWidget* sizeButton) {
    const QWidget* panel = main->findChild<QWidget*>(QStringLiteral("fpar"));
    const QWidget* statusBar = main->findChild<QWidget*>(QStringLiteral("stbar"));
    if (!panel || !statusBar) return;
    EcgState& e = ecgState();
    e.EcgStripLarge = !e.EcgStripLarge;
    const StripPlacement p =
        stripPlacement(e.EcgStripLarge, panel->y(), panel->height(), statusBar->y(), picture->width());
    picture->setGeometry(picture->x(), p.top, picture->width(), p.height);
    sizeButton->move(p.sizeButtonLeft, p.sizeButtonTop);
    sizeButton->raise();
    picture->update();
    main->setFocus();
}

}  // namespace

void attachStripControls(QWidget* main) {
    if (!main) return;
    auto* lgnval = main->findChild<QLabel*>(QStringLiteral("Lgnval"));
    if (auto* freeze = main->findChild<FlatButton*>(QStringLiteral("FREZ")))
        QObject::connect(freeze, &QAbstractButton::clicked, freeze, [freeze] { toggleFreeze(freeze); });
    auto* settings = main->findChild<QWidget*>(QStringLiteral("Frecg"));
    if (auto* open = main->findChild<QAbstractButton*>(QStringLiteral("ecgSet")); open && settings) {
        QObject::connect(open, &QAbstractButton::clicked, settings, [settings] {
            settings->show();
            settings->raise();
        });
    }
    if (auto* close = main->findChild<QAbstractButton*>(QStringLiteral("ecgExt")); close && settings)
        QObject::connect(close, &QAbstractButton::clicked, settings, [settings] { settings->hide(); });
    if (auto* gain = main->findChild<QSlider*>(QStringLiteral("ecgGain"))) {
        gain->setRange(0, kGainSliderMax);
        // A move counts once the slider is let go, as each step is a command to the interface.
        gain->setTracking(false);
        QObject::connect(gain, &QSlider::valueChanged, gain, [gain](int position) { gainMoved(gain, position); });
    }
    if (auto* sens = main->findChild<QSlider*>(QStringLiteral("ecgSldr"))) {
        sens->setRange(0, kSensitivitySliderMax);
        sens->setTracking(false);
        QObject::connect(sens, &QSlider::valueChanged, sens,
                         [lgnval](int position) { sensitivityMoved(position, lgnval); });
    }
    auto* picture = main->findChild<QWidget*>(QStringLiteral("Picture1"));
    if (auto* size = main->findChild<QAbstractButton*>(QStringLiteral("ecgSize")); size && picture) {
        QObject::connect(size, &QAbstractButton::clicked, size,
                         [main, picture, size] { toggleStripSize(main, picture, size); });
    }
}
