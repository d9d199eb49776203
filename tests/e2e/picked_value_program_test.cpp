// Values whose pickers used to offer more than the codec programs, picked
// through the main window against the simulated wand: the picker offers only
// what can be programmed, Program succeeds, and a second interrogation shows
// the picked value on the panel while the pacemaker's image holds its code.
#include <QJsonObject>
#include <QTest>
#include <gtest/gtest.h>

#include "../gui/program_state.h"
#include "commands/commands.h"
#include "dialogs/dialogs.h"
#include "dialogs/picker_window.h"
#include "model/app_state.h"
#include "model/param_codec.h"
#include "panel/panel_display.h"
#include "platform/bounded_wait.h"
#include "../gui/event_pump.h"
#include "platform/flat_button.h"
#include "shell/main_window.h"
#include "window_on_sim.h"

namespace {

// Element number of the first byte the simulator's image holds.
constexpr int kImageFirstByte = 19;

class PickedValueProgram : public ::testing::Test {
protected:
    void TearDown() override {
        closePicker();
        run_.reset();
        sim_.reset();
        resetProgramState();
    }

    void startOn(const QStringList& args, int model) {
        resetProgramState();
        sim_ = std::make_unique<WandSimProcess>(args);
        ASSERT_TRUE(sim_->started());
        run_ = std::make_unique<WindowOnSim>();
        ASSERT_TRUE(run_->start(*sim_));
        interrogate();
        ASSERT_TRUE(pumpUntil([model] { return appState().ModelCode == model; }, 5000)) << appState().ModelCode;
    }

    MainWindow* window() { return run_->window.get(); }

    // Opens the picker of panel button `opener`.
    PickerWindow* open(const char* opener) {
        FlatButton* b = window()->flat(QLatin1String(opener));
        EXPECT_TRUE(b && b->isVisible()) << opener;
        if (!b) return nullptr;
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(4, 4));
        pumpUntil([] { return openPickerWindow() != nullptr; }, 2000);
        return openPickerWindow();
    }

    // The visible value button of `p` showing `caption` (blanks aside).
    static FlatButton* offered(PickerWindow* p, const QString& caption) {
        for (int i = 0; i < p->buttonCount(); ++i) {
            FlatButton* b = p->valueButton(i);
            if (b->isVisibleTo(p) && b->caption().simplified() == caption) return b;
        }
        return nullptr;
    }

    // Picks the value showing `caption` in the picker of `opener`.
    void pick(const char* opener, const QString& caption) {
        PickerWindow* p = open(opener);
        ASSERT_NE(p, nullptr) << opener;
        FlatButton* b = offered(p, caption);
        ASSERT_NE(b, nullptr) << opener << " offers no \"" << caption.toStdString() << "\"";
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(3, 3));
        pumpUntil([] { return openPickerWindow() == nullptr; }, 1000);
    }

    // Programs the working set, then interrogates again with the working set
    // spoiled, so what the panel shows afterwards comes from the pacemaker.
    void programAndReadBack() {
        ASSERT_TRUE(appState().RuleMsg.empty()) << appState().RuleMsg;
        run_->boxes.clear();
        program();
        pumpUntil([&] { return !window()->tbLvprg->marked(); }, 3000);
        EXPECT_FALSE(window()->tbLvprg->marked()) << "Program did not take the set";
        EXPECT_TRUE(run_->boxes.isEmpty()) << run_->boxes.join('|').toStdString();
        appState().WorkingParams = ParamSet{};
        appState().ProgrammedParams = ParamSet{};
        interrogate();
        ASSERT_TRUE(pumpUntil([] { return !(appState().ProgrammedParams == ParamSet{}); }, 3000));
    }

    // Byte `element` of the pacemaker's image as the simulator holds it.
    int imageByte(int element) {
        const QByteArray hex = sim_->ask(QJsonObject{{"cmd", "state"}})["image"].toString().toLatin1();
        return QByteArray::fromHex(hex).at(element - kImageFirstByte) & 0xFF;
    }

    QString shown(const char* control) { return panelDisplay().caption(QLatin1String(control)).simplified(); }

    std::unique_ptr<WandSimProcess> sim_;
    std::unique_ptr<WindowOnSim> run_;
};

TEST_F(PickedValueProgram, AutoPolaritySeriesRateTableEndsAtItsLastRate) {
    startOn({QStringLiteral("--model"), QStringLiteral("9"), QStringLiteral("--serial"), QStringLiteral("9001")}, 9);
    ASSERT_EQ(appState().PacerSerial, 9001);

    PickerWindow* p = open("lrbpm");
    ASSERT_NE(p, nullptr);
    for (int i = 65; i < p->buttonCount(); ++i) EXPECT_FALSE(p->valueButton(i)->isVisibleTo(p)) << i;
    closePicker();

    pick("lrbpm", QStringLiteral("104"));
    programAndReadBack();
    EXPECT_TRUE(shown("lrbpm").startsWith(QStringLiteral("104"))) << shown("lrbpm").toStdString();
    EXPECT_EQ(imageByte(24), 74) << "the table's code of 104 bpm";
}

TEST_F(PickedValueProgram, SlopeWithoutSensorIsProgrammedAsItsCode) {
    startOn({QStringLiteral("--model"), QStringLiteral("27")}, 27);
    // The pacemaker holds a sensor mode: its rate-response values show.
    ParamSet sensorMode = appState().WorkingParams;
    sensorMode.lmo = 19;  // VVIR
    EncodeContext ctx;
    ctx.modelCode = 27;
    ctx.pacerSerial = static_cast<std::uint32_t>(appState().PacerSerial);
    ctx.battCode = appState().BattCode;
    ctx.rateHysOn = appState().RateHysOn;
    const EncodeResult e = encodeParams(ctx, sensorMode, appState().ParaImage);
    ASSERT_TRUE(e.ok);
    const QByteArray bytes(reinterpret_cast<const char*>(e.image.data()) + kImageFirstByte, 25);
    sim_->ask(QJsonObject{{"cmd", "set"}, {"image", QString::fromLatin1(bytes.toHex())}});
    interrogate();
    ASSERT_TRUE(pumpUntil([] { return appState().WorkingParams.lmo == 19; }, 3000));
    auto* toggle = window()->findChild<QAbstractButton*>(QStringLiteral("butRR"));
    ASSERT_NE(toggle, nullptr);
    if (!toggle->isChecked()) toggle->click();

    // The slope held now shows pressed among the sixteen slopes.
    PickerWindow* p = open("RRslp");
    ASSERT_NE(p, nullptr);
    int pressed = 0;
    for (int i = 0; i < p->buttonCount(); ++i)
        pressed += p->valueButton(i)->isVisibleTo(p) && p->valueButton(i)->pressedState();
    EXPECT_EQ(pressed, 1);
    closePicker();

    pick("RRslp", QStringLiteral("8"));
    EXPECT_EQ(shown("RRslp"), QStringLiteral("8"));
    programAndReadBack();
    EXPECT_EQ(shown("RRslp"), QStringLiteral("8"));
    EXPECT_EQ(imageByte(28), 26) << "the eighth slope code";
}

TEST_F(PickedValueProgram, OlderDualDelaysAndUpperRateFitTheirFields) {
    startOn({QStringLiteral("--model"), QStringLiteral("5")}, 5);
    pick("lmo", QStringLiteral("DDD"));
    FlatButton* dynamic = window()->flat(QStringLiteral("ldyavi"));
    ASSERT_NE(dynamic, nullptr);
    if (appState().WorkingParams.ldyavi == 0) QTest::mouseClick(dynamic, Qt::LeftButton, {}, QPoint(4, 4));
    ASSERT_NE(appState().WorkingParams.ldyavi, 0);

    // A dynamic AV delay: only the sixteen delays of its field are offered.
    PickerWindow* p = open("avi(2)");
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < p->buttonCount(); ++i) EXPECT_EQ(p->valueButton(i)->isVisibleTo(p), i <= 15) << i;
    const QString shortest = p->valueButton(1)->caption().simplified();
    closePicker();
    pick("avi(2)", shortest);
    programAndReadBack();
    EXPECT_TRUE(shown("avi(2)").startsWith(shortest)) << shown("avi(2)").toStdString();
    EXPECT_EQ(imageByte(20) >> 4, 1) << "the second delay's index in the high nibble";

    // The upper rate 60 bpm with the dynamic AV delay off: the rate limits
    // stay in their six bits.
    QTest::mouseClick(dynamic, Qt::LeftButton, {}, QPoint(4, 4));
    ASSERT_EQ(appState().WorkingParams.ldyavi, 0);
    pick("lrbpm", QStringLiteral("40"));
    pick("lurr", QStringLiteral("60"));
    programAndReadBack();
    EXPECT_TRUE(shown("lurr").startsWith(QStringLiteral("60"))) << shown("lurr").toStdString();
    EXPECT_EQ(imageByte(26) & 63, 63);
    EXPECT_EQ(imageByte(27), 63);
    EXPECT_EQ(imageByte(28) & 63, 63);
}

TEST_F(PickedValueProgram, OlderDualPvarpInAsynchronousModeSurvivesReadAndProgram) {
    // A model 5 pacemaker in VOO holds a PVARP in the nibble it shares with
    // the hysteresis code, one that also reads as a hysteresis step at its
    // rate. Interrogating it and programming another rate leaves the nibble
    // as the pacemaker had it.
    startOn({QStringLiteral("--model"), QStringLiteral("5")}, 5);
    EncodeContext ctx;
    ctx.modelCode = 5;
    ctx.pacerSerial = static_cast<std::uint32_t>(appState().PacerSerial);
    ctx.battCode = appState().BattCode;
    ParamSet set = appState().WorkingParams;
    set.lmo = 0;  // VVI: the nibble of hysteresis step 2 at this rate
    set.lhy = 2;
    const EncodeResult vvi = encodeParams(ctx, set, appState().ParaImage);
    ASSERT_TRUE(vvi.ok);
    const int pvarp = vvi.image[29] & 0x0F;
    ASSERT_GT(pvarp, 0);
    set.lmo = 1;  // VOO
    set.lhy = 0;
    set.lpvarp = static_cast<std::int16_t>(pvarp);
    const EncodeResult e = encodeParams(ctx, set, appState().ParaImage);
    ASSERT_TRUE(e.ok);
    const QByteArray bytes(reinterpret_cast<const char*>(e.image.data()) + kImageFirstByte, 25);
    sim_->ask(QJsonObject{{"cmd", "set"}, {"image", QString::fromLatin1(bytes.toHex())}});
    interrogate();
    ASSERT_TRUE(pumpUntil([] { return appState().WorkingParams.lmo == 1; }, 3000));
    ASSERT_EQ(imageByte(29) & 0x0F, pvarp);
    EXPECT_EQ(appState().ProgrammedParams.lpvarp, pvarp);

    pick("lrbpm", QStringLiteral("80"));
    programAndReadBack();
    EXPECT_TRUE(shown("lrbpm").startsWith(QStringLiteral("80"))) << shown("lrbpm").toStdString();
    EXPECT_EQ(imageByte(29) & 0x0F, pvarp) << "PVARP as the pacemaker held it";
    EXPECT_EQ(appState().ProgrammedParams.lpvarp, pvarp);
}

}  // namespace
