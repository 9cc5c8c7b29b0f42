/*
 * Cycles a push button's caption, and its style sheet when one exists for that index, through
 * parallel lists on each click or call to next(). nextIndex holds the state the following step
 * will show, or -1 when there are no captions. The shown state is not stored; shownState derives
 * it from nextIndex. Enable changes and new sheet lists re-apply the sheet of the shown state.
 */
#include "switchingbutton.h"

#include <QEvent>

SwitchingButton::SwitchingButton(const QStringList& captions, const QStringList& sheets)
    : texts(captions)
    , styleSheets(sheets)
{
    reset();
}

SwitchingButton::SwitchingButton(const QStringList& captions)
    : SwitchingButton(captions, QStringList())
{
}

SwitchingButton::SwitchingButton(QWidget* parent)
    : QPushButton(parent)
{
}

// Advances exactly as a click would, including the checked toggle of a checkable button.
void SwitchingButton::next()
{
    nextCheckState();
}

void SwitchingButton::reset()
{
    if (texts.isEmpty())
        return;
    showState(0, true);
    // With one caption, 1 % 1 = 0, so every step shows caption 0 again.
    nextIndex = 1 % int(texts.size());
}

void SwitchingButton::setTexts(const QStringList& captions)
{
    texts = captions;
    if (texts.isEmpty()) {
        nextIndex = -1;
        return;
    }
    showState(0, false);
    nextIndex = 1 % int(texts.size());
}

void SwitchingButton::setStyleSheets(const QStringList& sheets)
{
    styleSheets = sheets;
    if (!styleSheets.isEmpty() && !texts.isEmpty())
        showState(shownState(), true);
}

void SwitchingButton::changeEvent(QEvent* event)
{
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange && !styleSheets.isEmpty() && !texts.isEmpty())
        showState(shownState(), true);
}

void SwitchingButton::nextCheckState()
{
    QPushButton::nextCheckState();
    step();
}

void SwitchingButton::step()
{
    if (nextIndex == -1)
        return;
    const int shown = nextIndex;
    // With three captions after reset, nextIndex 1 shows caption 1 and becomes 2, then shows 2 and
    // becomes 0, then shows 0 and becomes 1.
    nextIndex = (shown + 1) % int(texts.size());
    showState(shown, true);
}

// Caption of state index and, when asked and there is one, its style sheet.
void SwitchingButton::showState(int index, bool withStyleSheet)
{
    if (index < 0 || index >= texts.size())
        return;
    setText(texts.at(index));
    if (withStyleSheet && index < styleSheets.size())
        setStyleSheet(styleSheets.at(index));
}

int SwitchingButton::shownState() const
{
    const int n = int(texts.size());
    if (n == 0 || nextIndex < 0)
        return 0;
    // Steps back one from nextIndex: with three captions and nextIndex 0, the shown state is (0 -
    // 1 + 3) % 3 = 2.
    return (nextIndex - 1 + n) % n;
}
