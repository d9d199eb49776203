// What a picker offers is what is programmed. For every model, every mode
// its mode picker offers and a few working sets around it, every picker the
// panel opens through its buttons is opened and every value it shows as
// programmable is picked through the window. The set is then encoded and
// decoded back, and the picker opened again on the decoded set must show the
// picked value as the pending one. A value the encoder refuses must have
// been offered red, with a rule's message from the panel's refresh, and two
// buttons that show the same value must program the same image.
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string_view>

#include "dialogs/dialogs.h"
#include "dialogs/picker_window.h"
#include "editing/editing.h"
#include "edit_window_fixture.h"
#include "fake_wand_port.h"
#include "message_double.h"
#include "model/app_state.h"
#include "model/model_catalogue.h"
#include "model/param_codec.h"
#include "model/power_on_defaults.h"
#include "panel/panel.h"
#include "panel/panel_display.h"
#include "platform/flat_button.h"
#include "program_state.h"
#include "shell/busy_window.h"
#include "shell/main_window.h"

namespace {

// The panel buttons that open a picker or a chooser.
constexpr const char* kOpeners[] = {
    "lmo",      "lhy",        "lam",        "lvm",       "Lv2a",      "lp",      "lvp",     "lv2pw",
    "lstt",     "lstv",       "lrbpm",      "lrms",      "butNiteRT", "lrpp",    "lrvp",    "lpvarp",
    "lurr",     "lur1",       "RRupr",      "RRslp",     "RRdntm",    "RRuptm",  "btlvPol", "avi(0)",
    "avi(1)",   "avi(2)",     "dyrt1",      "dyrt2",     "btrtdrate", "btrtdup", "btrtdlo", "btrtddt1",
    "btrtddt2", "btrtdprd",   "atrigrt",    "entrycnt",  "exitcnt",   "lavi",    "lav2",    "lalvi",
    "ldyavi",   "butNitehrs", "butNitemin", "butDayhrs", "butDaymin", "lbp",
};

// The dynamic AV-delay openers mark only the programmed value in their
// picker; their value is read back from the panel.
bool marksNoPendingValue(const char* opener) { return std::string_view(opener).starts_with("avi("); }

struct Model {
    std::int16_t model;
    std::int32_t serial;
};

// The working sets each mode is tried from: the power-on defaults; every
// optional feature on; every feature on at the slowest basic rate, where
// intervals are longest.
enum class Around : std::uint8_t { Defaults, FeaturesOn, SlowestRate };

// Each case takes every other mode of the list (part 0 or 1), so that no
// case runs long.
struct Case {
    Model m;
    Around around;
    int part;
};

std::string nameOf(const Case& c) {
    static const char* const kAround[] = {"Defaults", "FeaturesOn", "SlowestRate"};
    return "Model" + std::to_string(c.m.model) + "Serial" + std::to_string(c.m.serial) +
           kAround[static_cast<int>(c.around)] + "Part" + std::to_string(c.part);
}

// One value button as the open picker shows it.
struct Offered {
    int index;
    QString caption;
    bool red;
};

// Working set, programmed set and flags a pass starts each pick from.
struct Baseline {
    ParamSet working, programmed;
    std::int16_t rateHysOn = 0, avHysOn = 0;
    std::string label;
};

class PickerRoundTrip : public EditWindowFixture<::testing::TestWithParam<Case>> {
protected:
    void SetUp() override {
        EditWindowFixture::SetUp();
        w_->show();
    }

    void identify(const Model& c) {
        AppState& s = appState();
        const auto d = powerOnDefaultsForModel(c.model, ParamSet{}, ParamImage{});
        ASSERT_TRUE(d) << c.model;
        s.ModelCode = c.model;
        s.PacerSerial = c.serial;
        s.PacerSerHi = static_cast<std::uint8_t>(c.serial / 256);
        s.PacerSerLo = static_cast<std::uint8_t>(c.serial % 256);
        s.ProgrammedParams = d->programmed;
        s.WorkingParams = cancelEdits(d->programmed);
        s.ParaImage = d->image;
        defaults_ = s.WorkingParams;
        image_ = d->image;
        refreshPanel();
    }

    // A working set settled by the refresh: whatever the refresh forces for
    // the mode is part of it, and the pacemaker holds it.
    Baseline settle(ParamSet working, std::int16_t rateHysOn, std::string label) {
        AppState& s = appState();
        s.ParaImage = image_;
        s.RateHysOn = rateHysOn;
        for (int pass = 0; pass < 3; ++pass) {
            s.WorkingParams = working;
            s.ProgrammedParams = programmedFormOf(working);
            refreshPanel();
            working = s.WorkingParams;
        }
        s.ProgrammedParams = programmedFormOf(s.WorkingParams);
        refreshPanel();
        return {s.WorkingParams, s.ProgrammedParams, s.RateHysOn, s.AvHysOn, std::move(label)};
    }

    void restore(const Baseline& b) {
        closePicker();
        AppState& s = appState();
        s.WorkingParams = b.working;
        s.ProgrammedParams = b.programmed;
        s.RateHysOn = b.rateHysOn;
        s.AvHysOn = b.avHysOn;
        s.ParaImage = image_;
        refreshPanel();
        // The detail frames show while their toggles are pressed in.
        for (const char* toggle : {"butRR", "butAT", "butNight"}) {
            auto* t = w_->findChild<QAbstractButton*>(QLatin1String(toggle));
            if (t && t->isVisibleTo(w_.get()) && t->isEnabled() && !t->isChecked()) t->click();
        }
        QApplication::processEvents();
    }

    FlatButton* reachable(const char* name) {
        FlatButton* b = w_->flat(QLatin1String(name));
        return b && b->isVisibleTo(w_.get()) && b->isEnabled() ? b : nullptr;
    }

    // Opens the picker of panel button `name`; nullptr when it opens none.
    PickerWindow* open(const char* name) {
        FlatButton* b = reachable(name);
        if (!b) return nullptr;
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(3, 4));
        QApplication::processEvents();
        return openPickerWindow();
    }

    // The value buttons a picker shows: visible, enabled and inside its window.
    static std::vector<Offered> offered(PickerWindow* p) {
        std::vector<Offered> out;
        for (int i = 0; i < p->buttonCount(); ++i) {
            FlatButton* b = p->valueButton(i);
            if (!b->isVisibleTo(p) || !b->isEnabled() || !p->rect().intersects(b->geometry())) continue;
            out.push_back({i, b->caption(), b->foreColor() == QColor(255, 0, 0)});
        }
        return out;
    }

    EncodeResult encode(const ParamSet& working) {
        const AppState& s = appState();
        EncodeContext ctx;
        ctx.modelCode = s.ModelCode;
        ctx.pacerSerial = static_cast<std::uint32_t>(s.PacerSerial);
        ctx.battCode = s.BattCode;
        ctx.enatachyChecked = panelDisplay().checked(QStringLiteral("enatachy"));
        ctx.rateHysOn = s.RateHysOn;
        return encodeParams(ctx, working, image_);
    }

    // The captions of the pending value's buttons in the picker `opener`
    // opens on the current sets; empty when it opens none.
    std::set<QString> pendingCaptions(const char* opener) {
        std::set<QString> out;
        if (PickerWindow* p = open(opener)) {
            for (int i = 0; i < p->buttonCount(); ++i) {
                FlatButton* b = p->valueButton(i);
                if (b->isVisibleTo(p) && b->pressedState()) out.insert(b->caption().simplified());
            }
        }
        closePicker();
        return out;
    }

    // Picks `value` of the picker opened by `opener` from `base`; reports
    // what does not hold.
    void pickAndReadBack(const Baseline& base, const char* opener, const Offered& value,
                         std::map<QString, ParamImage>& imagesByCaption) {
        std::ostringstream where;
        where << "model " << appState().ModelCode << ", " << base.label << ", mode " << base.working.lmo << ", "
              << opener << ", button " << value.index << " \"" << value.caption.toStdString() << "\"";
        SCOPED_TRACE(where.str());
        restore(base);
        PickerWindow* p = open(opener);
        ASSERT_NE(p, nullptr);
        FlatButton* b = p->valueButton(value.index);
        ASSERT_TRUE(b && b->isVisibleTo(p));
        ++picks_;
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(3, 3));
        QApplication::processEvents();
        closePicker();

        const AppState& s = appState();
        const ParamSet picked = s.WorkingParams;
        const std::string rules = s.RuleMsg;
        const EncodeResult e = encode(picked);
        if (!e.ok) {
            ++refused_;
            EXPECT_TRUE(value.red) << "offered as programmable, refused by the encoder at "
                                   << (e.badField ? paramFieldName(*e.badField) : "?");
            EXPECT_FALSE(rules.empty()) << "refused by the encoder at "
                                        << (e.badField ? paramFieldName(*e.badField) : "?") << " without a rule";
            return;
        }
        if (!value.red) {
            const QString key = value.caption.simplified();
            const auto [it, fresh] = imagesByCaption.emplace(key, e.image);
            EXPECT_TRUE(fresh || it->second == e.image)
                << "two buttons show \"" << key.toStdString() << "\" and program different images";
        }
        const DecodeResult d =
            decodeParameters(s.ModelCode, static_cast<std::uint32_t>(s.PacerSerial), e.image, base.working);
        ASSERT_TRUE(d.decoded);
        EXPECT_FALSE(d.invalidMode);

        // The pacemaker holds the decoded set: the picker shows the picked
        // value pending on it.
        AppState& st = appState();
        st.WorkingParams = d.working;
        st.ProgrammedParams = base.programmed;
        if (d.rateHysOn) st.RateHysOn = *d.rateHysOn;
        refreshPanel();
        if (marksNoPendingValue(opener)) {
            const QString readBack = panelDisplay().caption(QLatin1String(opener)).simplified();
            EXPECT_TRUE(readBack.startsWith(value.caption.simplified()))
                << "read back, the panel shows \"" << readBack.toStdString() << "\"";
            return;
        }
        const std::set<QString> pending = pendingCaptions(opener);
        std::string shown;
        for (const QString& c : pending) shown += "\"" + c.toStdString() + "\" ";
        EXPECT_TRUE(pending.count(value.caption.simplified()))
            << "read back, the picker shows pending: " << (shown.empty() ? std::string("nothing") : shown);
    }

    // Every opener reachable from `base`, every value it offers.
    void pickEverything(const Baseline& base) {
        for (const char* opener : kOpeners) {
            restore(base);
            PickerWindow* p = open(opener);
            if (!p) continue;
            const std::vector<Offered> values = offered(p);
            closePicker();
            ++pickers_;
            std::map<QString, ParamImage> imagesByCaption;
            for (const Offered& v : values) pickAndReadBack(base, opener, v, imagesByCaption);
        }
    }

    ParamSet defaults_;
    ParamImage image_{};
    int pickers_ = 0, picks_ = 0, refused_ = 0;
};

TEST_P(PickerRoundTrip, EveryOfferedValueIsProgrammedAsShown) {
    const Case c = GetParam();
    identify(c.m);
    const std::int16_t m = c.m.model;

    // The modes the mode picker offers.
    std::vector<int> modes;
    restore(settle(defaults_, appState().RateHysOn, "defaults"));
    if (PickerWindow* p = open("lmo")) {
        for (const Offered& v : offered(p)) modes.push_back(v.index);
    }
    closePicker();
    ASSERT_FALSE(modes.empty());
    // The single-chamber rate-responsive layout carries the sensor modes for
    // every model of it: a pacemaker or a log may hold one the mode picker
    // does not offer, and the panel then shows the rate-response values.
    if (isSingleRate(m))
        for (int sensorMode = 19; sensorMode <= 24; ++sensorMode)
            if (std::find(modes.begin(), modes.end(), sensorMode) == modes.end()) modes.push_back(sensorMode);

    for (std::size_t k = static_cast<std::size_t>(c.part); k < modes.size(); k += 2) {
        const int mode = modes[k];
        ParamSet plain = defaults_;
        plain.lmo = static_cast<std::int16_t>(mode);
        if (c.around == Around::Defaults) {
            pickEverything(settle(plain, appState().RateHysOn, "defaults"));
            continue;
        }
        // Every optional feature on, so its buttons show: dynamic AV delay,
        // bi-ventricular pacing, rate drop, night rate, atrial tachy therapy
        // and rate hysteresis.
        ParamSet features = plain;
        if (hasLvChannel(m)) {
            features.lbiv = kTrue;
        } else if (isOlderDual(m)) {
            // Three distinct delays: equal ones are the dynamic AV delay off,
            // as the pacemaker holds it.
            features.ldyavi = kTrue;
            features.lav2 = features.lavi;
            features.avi1 = static_cast<std::int16_t>(std::max(0, features.lavi - 1));
            features.avi2 = static_cast<std::int16_t>(std::max(0, features.lavi - 2));
        }
        if (isSingleWithAutoMeasure(m) || isNewerFamily(m)) features.btrtdrp = 1;
        if (isNewerFamily(m)) features.chkNite = 1;
        if (isScaleFamily(m) && isDualChamber(m)) features.enatachy = 1;
        const std::int16_t hysOn = isSingleRate(m) ? kTrue : appState().RateHysOn;
        if (c.around == Around::SlowestRate) {
            features.lrbpm = 0;
            pickEverything(settle(features, hysOn, "features on, slowest rate"));
        } else {
            pickEverything(settle(features, hysOn, "features on"));
        }
    }
    RecordProperty("pickers", pickers_);
    RecordProperty("picks", picks_);
    RecordProperty("refused", refused_);
    std::cout << nameOf(c) << ": " << modes.size() << " modes, " << pickers_ << " pickers opened, " << picks_
              << " values picked, " << refused_ << " refused (red)\n";
}

// Every model of the catalogue; model 9 in and out of its automatic-polarity
// series, model 25 in its early and its later series.
const Model kModels[] = {
    {2, 100},  {3, 100},  {4, 100},  {9, 9001}, {9, 9100}, {11, 100}, {5, 100},   {6, 100},
    {7, 100},  {8, 100},  {10, 100}, {12, 100}, {24, 100}, {13, 100}, {25, 3000}, {25, 5000},
    {27, 100}, {29, 100}, {30, 100}, {16, 100}, {19, 100}, {21, 100}, {28, 100},
};

std::vector<Case> allCases() {
    std::vector<Case> out;
    for (const Model& m : kModels)
        for (Around a : {Around::Defaults, Around::FeaturesOn, Around::SlowestRate})
            for (int part : {0, 1}) out.push_back({m, a, part});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Models, PickerRoundTrip, ::testing::ValuesIn(allCases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return nameOf(info.param); });

}  // namespace
