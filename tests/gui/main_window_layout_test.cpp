// The main window as a clinician sees it, laid out for three screens and
// refreshed for every model of the catalogue, run through the window audit:
// no shown control lies on a neighbour or on its frame's title, every
// caption fits its control; the frames the panel places keep their places
// when the window is laid out again; a warning's lines show as lines; the
// faces the windows name are drawn with faces of their metrics.
#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <gtest/gtest.h>

#include "dialogs/dialogs.h"
#include "dialogs/options_window.h"
#include "model/app_state.h"
#include "model/model_catalogue.h"
#include "platform/flat_button.h"
#include "platform/text_display.h"
#include "screen_window_fixture.h"
#include "shell/main_window.h"
#include "window_audit.h"

namespace {

using MainWindowLayout = ScreenWindowFixture;

// The faults of the panel and of every frame shown on it; then of each
// detail frame opened over it (they lie over their neighbours by design, so
// only their own contents count).
QStringList panelFaults(QWidget* fpar) {
    QStringList faults;
    audit::controlFaults(fpar, faults);
    for (const char* name : {"fRRPARA", "frmatachy", "frmNitePara"}) {
        QWidget* detail = fpar->findChild<QWidget*>(QString::fromLatin1(name));
        const bool hidden = detail->isHidden();
        detail->show();
        audit::controlFaults(detail, faults);
        detail->setHidden(hidden);
    }
    return faults;
}

TEST_F(MainWindowLayout, EveryModelOnEveryScreenShowsNoOverlapAndWholeCaptions) {
    for (const QSize screen : {QSize(1024, 768), QSize(1280, 1024), QSize(1920, 1080)}) {
        layOut(screen);
        for (std::int16_t model = 0; model <= 30; ++model) {
            if (!modelInfo(model) || !powerOnDefaultsForModel(model, ParamSet{}, ParamImage{})) continue;
            showModel(model);
            const QStringList faults = panelFaults(w_->fpar);
            EXPECT_TRUE(faults.isEmpty()) << screen.width() << "x" << screen.height() << " model " << model << ":\n  "
                                          << faults.join(QStringLiteral("\n  ")).toStdString();
        }
    }
}

TEST_F(MainWindowLayout, FramesThePanelPlacesKeepTheirPlacesWhenTheWindowIsLaidOutAgain) {
    struct Case {
        std::int16_t model;
        const char* frame;  // placed by the refresh
        const char* leftOf;
        const char* topOf;
    };
    for (const Case& c : {Case{25, "FrmAM", "Frblk", "Frblk"}, Case{28, "FrmAM", "PVARP", "Frvref"},
                          Case{6, "Fbv", "PVARP", "Frvref"}}) {
        layOut(QSize(1024, 768));
        showModel(c.model);
        // The maximised size arrives after the first refresh.
        layOut(QSize(1280, 1024));
        const QWidget* placed = w_->control(QString::fromLatin1(c.frame));
        EXPECT_EQ(placed->x(), w_->control(QString::fromLatin1(c.leftOf))->x()) << c.model << " " << c.frame;
        EXPECT_EQ(placed->y(), w_->control(QString::fromLatin1(c.topOf))->y()) << c.model << " " << c.frame;
        EXPECT_FALSE(placed->isHidden()) << c.model << " " << c.frame;
    }
}

TEST_F(MainWindowLayout, AutomaticMeasurementWarningShowsOneLinePerAmplitude) {
    AppState& s = appState();
    s.ModelCode = 28;
    s.WorkingParams.lmo = 8;   // DDD
    s.WorkingParams.lam = 20;  // 5.0 V
    s.WorkingParams.lvm = 20;  // 5.0 V
    OptionsWindow* options = openOptions(1, w_.get(), QPoint(10, 10));
    QApplication::processEvents();
    const QLabel* warning = options->Label1;
    ASSERT_FALSE(warning->isHidden());
    EXPECT_EQ(warning->text().split(QLatin1Char('\n')).size(), 2) << warning->text().toStdString();
    EXPECT_GE(warning->height(), 2 * warning->fontMetrics().height());
    EXPECT_LE(warning->geometry().right(), options->width());
    options->close();
}

TEST(CaptionFonts, ArialIsDrawnWithItsMetricTwinAndCaptionsShrinkOnlyAsFarAsTheyMust) {
    EXPECT_EQ(QFontInfo(QFont(QStringLiteral("Arial"), 10)).family(), QStringLiteral("Liberation Sans"));
    // A control whose window names no font has the design face at 8.25 pt.
    EXPECT_EQ(QFontInfo(QApplication::font()).family(), QStringLiteral("Liberation Sans"));
    EXPECT_EQ(QApplication::font().pointSizeF(), 8.25);
    // The statistics grids' face, which the system does not have, is drawn
    // with the twin too.
    const QFont grid = designFont("MS Sans Serif", 8.25);
    EXPECT_EQ(grid.families().front(), QStringLiteral("MS Sans Serif"));
    EXPECT_EQ(QFontInfo(grid).family(), QStringLiteral("Liberation Sans"));

    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(14.5);
    const QString caption = QStringLiteral("A Refractory");
    const int wide = QFontMetrics(f).horizontalAdvance(caption);
    const int tall = QFontMetrics(f).height();
    // Room enough: the size stays. Too narrow or too low: the largest size
    // that fits, and a quarter point more would not.
    EXPECT_EQ(fittingPointSize(f, caption, QSize(wide, tall)), 14.5);
    for (const QSize room : {QSize(wide * 2 / 3, tall), QSize(wide, tall * 2 / 3)}) {
        const double size = fittingPointSize(f, caption, room);
        EXPECT_LT(size, 14.5);
        QFont fitted = f, larger = f;
        fitted.setPointSizeF(size);
        larger.setPointSizeF(size + 0.25);
        const QFontMetrics m(fitted), l(larger);
        EXPECT_TRUE(m.horizontalAdvance(caption) <= room.width() && m.height() <= room.height()) << size;
        EXPECT_FALSE(l.horizontalAdvance(caption) <= room.width() && l.height() <= room.height()) << size;
    }
    // Each line of a stored multi-line text is measured on its own.
    EXPECT_EQ(fittingPointSize(f, caption + QStringLiteral("\r") + caption, QSize(wide, 2 * tall)), 14.5);
}

}  // namespace
