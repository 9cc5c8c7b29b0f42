// Panel around one spectrum graph: named layers, layer buttons, scroll bar and tool buttons.
#ifndef TQ70_SPECVIEW_SPECPAN_H
#define TQ70_SPECVIEW_SPECPAN_H

#include <QIcon>
#include <QStringList>
#include <QVector>
#include <QWidget>

class QComboBox;
class QGridLayout;
class QPushButton;
class QScrollBar;
class specGraphWidget;

class SpecPan : public QWidget
{
    Q_OBJECT
public:
    // buttonsMode 1 or 2 shows the tool column (open button only with 1). askSlotOnOpen, channels,
    // negativeValues and dragEnabled go to the graph; label is only stored for label().
    SpecPan(QWidget* parent, int askSlotOnOpen, int channels, QString label, bool negativeValues,
            int buttonsMode, bool dragEnabled);
    ~SpecPan() override;

    // Ignored for ids outside 0..9 or a name already listed; channels -1 keeps the slot's count.
    void addNamedLayer(const QString& name, int id, int channels, int negativeValues, bool infoLabels);
    void setLayerChannels(int id, int channels);
    // Ids 0..19; the first one or two captions show as layer buttons when that layer is selected.
    void setLayerButtons(int id, QStringList captions);
    void setLabel(QString label) { label_ = label; }
    QString label() const { return label_; }
    QGridLayout* graphLayout() const { return graphLayout_; }
    specGraphWidget* graph() const { return graph_; }
    bool negativeValues() const { return negativeValues_; }

    void enableLayer(int id, bool enabled);
    bool layerEnabled(int id) const;
    int layerId(const QString& name) const;
    int currentLayerId() const;
    QString currentLayerName() const;
    void openFile(QString path);

public slots:
    // Selects the listed layer with this id, disables the others and redraws; ids above 9 are
    // ignored.
    void switchToLayer(int id);
    void switchToLayer(const QString& name);
    void zoomExtent();
    void zoomExtentProgrammatically();
    void zoomIcons();
    void scaleLogIcons();
    void scaleEnergyIcons();
    void adjustScrollBar();

signals:
    // Emitted only when a listed layer was selected.
    void currentLayerChanged(int id);
    // button is 1 or 2; id is the current layer, or 0 when none is set.
    void layersButton(int id, int button);

private slots:
    void autoScale();
    void scaleUp();
    void scaleDown();
    void zoomFull();
    void scaleLog();
    void energy();
    void loadSpectrum();
    void saveSpectrum();
    void scrollbarMove(int value);
    void layerButton1();
    void layerButton2();

private:
    QPushButton* createToolButton(const QString& icon, const QString& toolTip, void (SpecPan::*slot)());
    void selectEntry(int row, int id);
    void showLayerButtons(int id);
    void disableScrollBar();
    int entryRow(int id) const;

    bool negativeValues_;
    specGraphWidget* graph_;
    QPushButton* zoomExtentButton_;
    QPushButton* saveButton_;
    QPushButton* openButton_;
    QPushButton* layerButton1_;
    QPushButton* layerButton2_;
    QScrollBar* scrollBar_;
    QGridLayout* graphLayout_;
    QPushButton* autoScaleButton_;
    QPushButton* scaleUpButton_;
    QPushButton* scaleDownButton_;
    QPushButton* zoomFullButton_;
    QPushButton* linLogButton_;
    QPushButton* channelKevButton_;
    // Swapped onto the lin/log and channel/keV toggles to show the other mode.
    QIcon linearIcon_, logIcon_, channelIcon_, kevIcon_;
    QComboBox* layerCombo_;
    QString label_;
    // Caption lists indexed by id, 20 entries, filled by setLayerButtons.
    QVector<QStringList> layerButtonLabels_;
    QVector<QPushButton*> unplacedButtons_; // tool buttons outside the layout, owned here
};

#endif
