/*
 * Declares a push button whose caption and style sheet step through parallel lists on each click.
 */
#pragma once

#include <QPushButton>
#include <QStringList>

// Push button that steps through a ring of captions and style sheets.
class SwitchingButton : public QPushButton
{
    Q_OBJECT

public:
    SwitchingButton(const QStringList& texts, const QStringList& styleSheets);
    explicit SwitchingButton(const QStringList& texts);
    explicit SwitchingButton(QWidget* parent);

    void next();
    void reset();
    void setTexts(const QStringList& texts);
    void setStyleSheets(const QStringList& styleSheets);

protected:
    void changeEvent(QEvent* event) override;
    void nextCheckState() override;

private:
    void step();
    void showState(int index, bool withStyleSheet);
    int shownState() const;

    QStringList texts;
    QStringList styleSheets;
    // Index of the state the following step shows; -1 while there are no captions.
    int nextIndex = -1;
};
