#pragma once
// A panel refresh run against the power-on defaults of a model, for the
// panel's table tests.
#include <gtest/gtest.h>

#include <string>

#include "model/power_on_defaults.h"
#include "panel/panel_engine.h"

namespace panel_test {

// The run after loading `model`'s defaults (working and programmed sets and
// image); no pacemaker identified unless `serial` is given.
inline PanelRun defaultsRun(std::int16_t model) {
    PanelRun run;
    const auto d = powerOnDefaultsForModel(model, ParamSet{}, ParamImage{});
    if (d) {
        run.working = cancelEdits(d->programmed);
        run.programmed = d->programmed;
        run.image = d->image;
    }
    return run;
}

inline RefreshFacts factsFor(std::int16_t model, std::int32_t serial = 65535) {
    RefreshFacts f;
    f.modelCode = model;
    f.pacerSerial = serial;
    f.identified = serial != 65535;
    f.btnWidth = 80;
    f.btnHeight = 30;
    return f;
}

inline const ControlState& ctl(const PanelRun& run, const char* name) {
    static const ControlState none{};
    const ControlState* c = run.view.find(name);
    return c ? *c : none;
}

inline std::string caption(const PanelRun& run, const char* name) { return ctl(run, name).caption; }
inline bool shown(const PanelRun& run, const char* name) { return ctl(run, name).visible; }
inline bool enabled(const PanelRun& run, const char* name) { return ctl(run, name).enabled; }

// One caption by stored code.
struct CaptionCase {
    ParamField field;
    std::int16_t code;
    const char* control;
    const char* text;
};

// Each case on the model's defaults in `mode`, with a pacemaker identified.
template <std::size_t N>
void expectCaptions(std::int16_t model, std::int16_t mode, const CaptionCase (&cases)[N]) {
    for (const CaptionCase& c : cases) {
        PanelRun run = defaultsRun(model);
        run.working.lmo = mode;
        fieldRef(run.working, c.field) = c.code;
        refreshPanel(run, factsFor(model, 100));
        EXPECT_EQ(caption(run, c.control), c.text) << model << " " << c.control << " " << c.code;
    }
}

}  // namespace panel_test
