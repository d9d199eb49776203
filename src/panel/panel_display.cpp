#include "panel/panel_display.h"

#include <functional>

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QRegularExpression>
#include <QSignalBlocker>

#include <algorithm>

#include "panel/panel_engine.h"
#include "panel/panel_host.h"
#include "platform/flat_button.h"
#include "platform/text_display.h"
#include "platform/window_registry.h"

namespace {

constexpr std::string_view kAvDelayPrefix = "Fav.";
constexpr const char* kMenuItems[] = {"impldt", "stDTTM", "act", "rst", "MRI", "AFCNT"};
constexpr const char* kAvDelayBoxes[] = {"Fav.chkLvFst", "Fav.chkLVOnly"};

QString q(const std::string& s) { return QString::fromStdString(s); }
std::string key(const QString& name) { return name.toStdString(); }
QColor colourOf(Rgb c) { return QColor(c.r, c.g, c.b); }
Rgb rgbOf(const QColor& c) {
    return {static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
            static_cast<std::uint8_t>(c.blue())};
}

bool isAvDelayBox(std::string_view name) { return name.starts_with(kAvDelayPrefix); }

// A control of the panel by name: the main window's, or a box of the AV
// delay picker ("Fav.chkLvFst") while that picker is loaded.
QWidget* panelWidget(std::string_view name) {
    if (isAvDelayBox(name)) {
        QWidget* fav = loadedWindow(QStringLiteral("Fav"));
        const std::string box(name.substr(kAvDelayPrefix.size()));
        return fav ? fav->findChild<QAbstractButton*>(QString::fromStdString(box)) : nullptr;
    }
    const auto& find = panel::host().control;
    return find ? find(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()))) : nullptr;
}

QAction* panelMenuItem(std::string_view name) {
    const auto& find = panel::host().menuItem;
    return find ? find(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()))) : nullptr;
}

// The colour a label carries as the window built it: its style (as the
// battery's writers set it), else its palette.
Rgb builtColour(QWidget* w) {
    static const QRegularExpression rgb(QStringLiteral("color:\\s*rgb\\((\\d+),\\s*(\\d+),\\s*(\\d+)\\)"));
    const QRegularExpressionMatch m = rgb.match(w->styleSheet());
    if (m.hasMatch()) return rgbOf(QColor(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()));
    return rgbOf(w->palette().color(QPalette::Active, QPalette::WindowText));
}

// A label takes its colour from its style, a box from its palette (boxes keep
// the style's grey while disabled).
void setWidgetColour(QWidget* w, Rgb c) {
    if (qobject_cast<QLabel*>(w)) {
        w->setStyleSheet(QStringLiteral("color: rgb(%1, %2, %3);").arg(c.r).arg(c.g).arg(c.b));
        return;
    }
    QPalette pal = w->palette();
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(g, QPalette::WindowText, colourOf(c));
        pal.setColor(g, QPalette::ButtonText, colourOf(c));
    }
    w->setPalette(pal);
}

// The state of a control as the window built it.
ControlState builtState(QWidget* w) {
    ControlState s;
    s.visible = !w->isHidden();
    s.enabled = !w->testAttribute(Qt::WA_ForceDisabled);
    s.left = w->x(), s.top = w->y(), s.width = w->width(), s.height = w->height();
    if (auto* f = qobject_cast<FlatButton*>(w)) {
        s.caption = f->caption().toStdString();
        s.colour = rgbOf(f->foreColor());
        s.marked = f->marked();
    } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
        s.caption = g->title().toStdString();
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
        s.caption = l->text().toStdString();
        s.colour = builtColour(l);
        s.wordWrap = l->wordWrap();
    } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        s.caption = b->text().toStdString();
        s.checked = b->isChecked();
        s.colour = builtColour(b);
    }
    return s;
}

// Applies the properties that differ from `was`, leaving the others to
// whoever wrote them last. Returns the state the control stands in.
ControlState applyWidget(QWidget* w, const ControlState& was, const ControlState& s) {
    ControlState shown = s;
    if (was.visible != s.visible) w->setVisible(s.visible);
    if (was.enabled != s.enabled) w->setEnabled(s.enabled);
    if (was.left != s.left || was.top != s.top) w->move(s.left, s.top);
    if (was.width != s.width || was.height != s.height) w->resize(s.width, s.height);
    const QString caption = q(s.caption);
    const bool newCaption = was.caption != s.caption;
    const bool newColour = !(was.colour == s.colour);
    if (auto* f = qobject_cast<FlatButton*>(w)) {
        if (newCaption) f->setCaption(caption);
        if (newColour) f->setForeColor(colourOf(s.colour));
        if (was.marked != s.marked) f->setState(FlatButton::kMarked, s.marked);
    } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
        if (newCaption) g->setTitle(caption);
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
        if (newCaption) l->setText(caption);
        if (newColour) setWidgetColour(l, s.colour);
        if (s.wordWrap && !was.wordWrap) {
            l->setWordWrap(true);
            // The label keeps its width and takes the height down to its
            // frame's lower edge; its text wraps inside, at the largest size
            // that fits there.
            constexpr int kFrameEdgePx = 2;
            if (const QWidget* frame = l->parentWidget())
                l->resize(l->width(), std::max(l->height(), frame->height() - l->y() - kFrameEdgePx));
            fitCaption(l);
            shown.width = l->width();
            shown.height = l->height();
        }
    } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        // The refresh has already done what the box's click handling does.
        const QSignalBlocker block(b);
        if (newCaption) b->setText(caption);
        if (was.checked != s.checked) b->setChecked(s.checked);
        if (newColour) setWidgetColour(b, s.colour);
    }
    // A new caption or place may need a smaller size to fit; a control moved
    // inside a frame changes the band its frame's title has.
    const bool moved = was.left != s.left || was.top != s.top || was.width != s.width || was.height != s.height;
    if (newCaption || moved) fitCaption(w);
    if (moved) fitCaption(w->parentWidget());
    return shown;
}

// Every property of the state, for a box whose picker may have been made anew.
void applyAll(QWidget* w, const ControlState& s) {
    auto* b = qobject_cast<QAbstractButton*>(w);
    if (!b) return;
    const QSignalBlocker block(b);
    b->setText(q(s.caption));
    b->setChecked(s.checked);
    setWidgetColour(b, s.colour);
}

}  // namespace

PanelDisplay& panelDisplay() {
    static PanelDisplay display;
    return display;
}

ControlState PanelDisplay::state(const QString& name) const {
    const ControlState* s = view_.find(key(name));
    return s ? *s : ControlState{};
}

QString PanelDisplay::caption(const QString& name) const { return q(state(name).caption); }
bool PanelDisplay::checked(const QString& name) const { return state(name).checked; }
bool PanelDisplay::visible(const QString& name) const { return state(name).visible; }
bool PanelDisplay::manages(const QString& name) const { return view_.find(key(name)) != nullptr; }

void PanelDisplay::show(const PanelView& next) {
    for (const auto& [name, s] : next.all()) {
        const ControlState was = state(q(name));
        ControlState shown = s;
        if (QWidget* w = panelWidget(name)) {
            if (isAvDelayBox(name))
                applyAll(w, s);
            else
                shown = applyWidget(w, was, s);
        } else if (QAction* a = panelMenuItem(name)) {
            if (was.visible != s.visible) a->setVisible(s.visible);
            const QSignalBlocker block(a);
            if (was.checked != s.checked) a->setChecked(s.checked);
        }
        // A control without its widget (a box whose picker is not loaded)
        // keeps its state here for when it comes.
        view_.at(name) = shown;
    }
}

void PanelDisplay::setOne(const QString& name, const std::function<void(ControlState&)>& change) {
    ControlState s = state(name);
    change(s);
    PanelView one;
    one.at(key(name)) = s;
    show(one);
}

void PanelDisplay::setCaption(const QString& name, const QString& caption) {
    setOne(name, [&](ControlState& s) { s.caption = caption.toStdString(); });
}
void PanelDisplay::setColour(const QString& name, Rgb colour) {
    setOne(name, [&](ControlState& s) { s.colour = colour; });
}
void PanelDisplay::setChecked(const QString& name, bool checked) {
    setOne(name, [&](ControlState& s) { s.checked = checked; });
}
void PanelDisplay::setVisible(const QString& name, bool visible) {
    setOne(name, [&](ControlState& s) { s.visible = visible; });
}

void PanelDisplay::noteCaption(const QString& name, const QString& caption) {
    view_.at(key(name)).caption = caption.toStdString();
}
void PanelDisplay::noteColour(const QString& name, Rgb colour) { view_.at(key(name)).colour = colour; }
void PanelDisplay::noteChecked(const QString& name, bool checked) { view_.at(key(name)).checked = checked; }
void PanelDisplay::noteVisible(const QString& name, bool visible) { view_.at(key(name)).visible = visible; }
void PanelDisplay::noteEnabled(const QString& name, bool enabled) { view_.at(key(name)).enabled = enabled; }

void PanelDisplay::noteGeometry(const QString& name, const QRect& g) {
    ControlState& s = view_.at(key(name));
    s.left = g.x(), s.top = g.y(), s.width = g.width(), s.height = g.height();
}

void PanelDisplay::learnControls() {
    view_ = PanelView{};
    for (std::string_view name : panelControlNames())
        if (QWidget* w = panelWidget(name)) view_.at(name) = builtState(w);
    for (const char* name : kAvDelayBoxes)
        if (QWidget* w = panelWidget(name)) view_.at(name) = builtState(w);
    for (const char* name : kMenuItems) {
        if (QAction* a = panelMenuItem(name)) {
            ControlState& s = view_.at(name);
            s.visible = a->isVisible();
            s.checked = a->isChecked();
        }
    }
}
