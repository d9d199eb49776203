#pragma once
// The timing of a working set in the families whose delays, periods and
// rates are steps on arithmetic scales (dual-chamber rate-responsive and
// newer families), in ms and bpm, as the pickers' conflict rules compare it.
#include "model/param_set.h"

struct ScaleTiming {
    static constexpr int kMinuteMs = 60000;
    // The interval of a rate that is not positive: large enough that the
    // rules comparing against it do not fire.
    static constexpr int kNoInterval = 1 << 30;

    static int intervalOf(int rate) { return rate > 0 ? kMinuteMs / rate : kNoInterval; }

    explicit ScaleTiming(const ParamSet& w)
        : upperRate(80 + 2 * w.lurr),
          sensorRate(80 + 2 * w.RRupr),
          tachyRate(80 + 2 * w.atrigrt),
          pavi(20 + 15 * w.lavi),
          savi(20 + 15 * w.lav2),
          avHysteresis(10 * w.lhyav),
          lvOffset(w.lbiv == kTrue ? 10 * w.lalvi : 0),
          arp(200 + 25 * w.lrpp),
          vrp(200 + 25 * w.lrvp),
          pvarp(200 + 25 * w.lpvarp),
          basicInterval(intervalOf(30 + 2 * w.lrbpm)),
          upperInterval(intervalOf(upperRate)),
          sensorInterval(intervalOf(sensorRate)) {}

    int upperRate, sensorRate, tachyRate;  // bpm
    int pavi, savi;                        // paced and sensed AV delay
    int avHysteresis;                      // AV hysteresis
    int lvOffset;                          // A-LV offset while bi-ventricular pacing is on
    int arp, vrp, pvarp;                   // refractory periods
    int basicInterval, upperInterval, sensorInterval;
};
