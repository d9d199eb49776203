#pragma once
// The Qt side of a saved log's strip: its spans and texts painted on a picture.
#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>
#include <vector>

#include "ecg/log_strip.h"

// The strip's text font: `face` (the system's own by default) at
// `pixelHeight` pixels and `weight`, drawn without smoothing so that labels
// keep their pens' colours (the thermal printer takes every non-white pixel).
QFont logStripFont(int pixelHeight, QFont::Weight weight, QFont face = QFont());

// Where a text landed: the box its white background fills.
struct LogStripTextPlace {
    QString text;
    QRect box;
};

// Paints `ops` on `picture` in order: spans one pixel wide, texts in `font`
// with their top-left corner at the given point on a white background, so
// that a later text covers what lies under it. Returns where each text
// landed, in the order drawn.
std::vector<LogStripTextPlace> paintLogStrip(QImage& picture, const std::vector<LogStripOp>& ops, const QFont& font);
