// Helpers for the spectrum display tests: scripted dialogs, offscreen rendering, mouse input.
#ifndef TQ70_TESTS_GRAPHTESTUTIL_H
#define TQ70_TESTS_GRAPHTESTUTIL_H

#include "Dialogs.h"
#include "specdialoghooks.h"
#include "specgraphwidget.h"
#include "zq_peak.h"

#include <QApplication>
#include <QDrag>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStringList>
#include <QWheelEvent>

#include <array>
#include <optional>

// Replaces every modal interaction with a scripted answer for the lifetime of the object.
struct ScriptedDialogs
{
    // One entry per message box, built as title and text joined by a bar; every box is answered
    // with Ok.
    QStringList warnings; // "title|text"
    // Returned as the chosen file name for every save request.
    QString saveName;
    // Written back into the request's selected filter, but only when the caller passed somewhere
    // to put it.
    QString saveFilter;
    // Records the folder offered by the latest save request.
    QString proposedPath;
    // Returned for every request that is not a save.
    QString openName;
    std::optional<int> slotAnswer; // nullopt = cancel
    // Records the slot number the caller offered before the chooser ran; stays -1 until then.
    int slotPreset = -1;
    // Counts calls to the drag hook; no real drag runs, so nothing waits on an event loop.
    int drags = 0;
    // Holds the private-format bytes from the most recent drag.
    QByteArray dragPayload;
    Qt::DropActions dragActions;

    // The hooks capture this, so the object must stay at the same address while they are
    // installed.
    ScriptedDialogs()
    {
        // The previous hook is saved so the destructor can put it back.
        previousMessageHook = Dialogs::setMessageHook([this](const Dialogs::Message& message) {
            warnings << message.title + QLatin1Char('|') + message.text;
            return QMessageBox::Ok;
        });
        previousFileHook = Dialogs::setFileHook([this](const Dialogs::FileRequest& request) {
            if (request.kind != Dialogs::FileKind::Save)
                return openName;
            proposedPath = request.dir;
            if (request.selectedFilter)
                *request.selectedFilter = saveFilter;
            return saveName;
        });
        // These hooks are set directly on the current hook set, with nothing saved, so the
        // destructor resets them to the interactive defaults instead.
        SpecDialogHooks& h = SpecDialogHooks::current();
        h.chooseSlot = [this](QWidget*, int* slot) {
            slotPreset = *slot;
            // With no scripted answer the chooser reports a cancel and leaves the slot unchanged.
            if (!slotAnswer)
                return false;
            *slot = *slotAnswer;
            return true;
        };
        h.runDrag = [this](QDrag* drag, Qt::DropActions actions) {
            ++drags;
            dragPayload = drag->mimeData()->data(QStringLiteral("application/x-tavrix"));
            dragActions = actions;
        };
    }
    // Undoes the constructor in reverse order, so hooks nested in other scopes come back in order.
    ~ScriptedDialogs()
    {
        SpecDialogHooks::current() = SpecDialogHooks::interactive();
        Dialogs::setFileHook(previousFileHook);
        Dialogs::setMessageHook(previousMessageHook);
    }

private:
    Dialogs::MessageHook previousMessageHook;
    Dialogs::FileHook previousFileHook;
};

// Paints the widget into an image the size of the widget for pixel checks.
inline QImage renderWidget(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    // Starting from black makes every pixel the widget leaves unpainted read as black.
    image.fill(Qt::black);
    widget.render(&image);
    return image;
}

// deltaY is the vertical angle delta; the pixel delta is zero and the direction is not inverted.
inline void sendWheel(QWidget& widget, QPoint pos, int deltaY)
{
    QWheelEvent event(QPointF(pos), QPointF(widget.mapToGlobal(pos)), QPoint(), QPoint(0, deltaY),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // sendEvent delivers the event at once, so the widget has handled it when this returns.
    QApplication::sendEvent(&widget, &event);
}

// button is the one that caused the event, while buttons is the set held down afterwards; no
// modifier keys are pressed.
inline void sendMouse(QWidget& widget, QEvent::Type type, QPoint pos, Qt::MouseButton button,
                      Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(pos), QPointF(widget.mapToGlobal(pos)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

// Channel counts as the graph would receive them from a probe.
inline QVector<int> flatCounts(int channels, int value)
{
    return QVector<int>(channels, value);
}

// Peak records at channels 300 and 700, 30 channels wide, with the given amplitudes over a flat baseline;
// the second is a doublet.
inline std::array<ZQ_peak, 2> twoPeaks(float amplitude300, float amplitude700, float baseline)
{
    // Zero-initialising sets every field not assigned below to zero.
    std::array<ZQ_peak, 2> peaks = {};
    for (int k = 0; k < 2; ++k) {
        peaks[k].pos = k ? 700.f : 300.f;
        peaks[k].amplitude = k ? amplitude700 : amplitude300;
        peaks[k].fwhm = 10;
        // A half-width of 15 gives channels 285 to 315 for the first peak and 685 to 715 for the
        // second.
        peaks[k].left = int(peaks[k].pos) - 15;
        peaks[k].right = int(peaks[k].pos) + 15;
        peaks[k].bg_a0 = baseline;
        // Energy is three times the position: 900 for the first peak and 2100 for the second.
        peaks[k].energy = peaks[k].pos * 3;
        // Only the second record, k = 1, is marked as a doublet.
        peaks[k].dublet = k;
    }
    return peaks;
}

// Alpha blending of a colour over an opaque background, per channel.
inline QColor blend(QColor over, int alpha, QColor under)
{
    // Rounds to the nearest value; white at alpha 128 over black gives (255·128 + 127) / 255 =
    // 128.
    auto mix = [alpha](int s, int d) { return (s * alpha + d * (255 - alpha) + 127) / 255; };
    return QColor(mix(over.red(), under.red()), mix(over.green(), under.green()),
                  mix(over.blue(), under.blue()));
}

// Compares red, green and blue only and ignores alpha; each channel may differ by up to the
// tolerance.
inline bool near(QColor a, QColor b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

#endif
