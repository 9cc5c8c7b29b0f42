// The method calibration workbench: a window of two pages over the methods stored in a TQ70 probe. The
// select page lists the first six methods; the edit page shows one method as a grid, saves it to the probe
// or to a method text file, edits its regions of interest and moves its calibration spectra. One object
// serves one page: on method_calib(page) its owner replaces it by a new one for that page, and the chosen
// method reaches the new object through the settings group "TQ70_methods".
#ifndef TQ70_METHODS_METHODCALIBRATIONWIDGET_H
#define TQ70_METHODS_METHODCALIBRATIONWIDGET_H

#include <QByteArray>
#include <QDialog>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class M30Protocol;
class QLineEdit;
class QPushButton;
class SpecWidget;
struct M30_calibration_methods;

namespace Ui {
class MethodCalibrationWidget;
}

class MethodCalibrationWidget : public QDialog
{
    Q_OBJECT
public:
    MethodCalibrationWidget(std::shared_ptr<M30Protocol> protocol, QWidget* parent);
    ~MethodCalibrationWidget() override;

    // The spectrum window in which Show puts calibration spectra.
    SpecWidget* spectrumWindow() const { return m_spectrumWindow; }

public slots:
    // 1 the select page, 2 the edit page of the remembered method; other pages do nothing.
    void showPage(int page);
    void readSettings();
    void writeSettings();

signals:
    // 2 once a method was chosen, 1 from Go back; always the last thing a handler does.
    void method_calib(int page);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private slots:
    // Edit page and saving.
    void showMethodsDetails(int index, QString name);
    bool saveMethod(bool toFile = false);
    void updateROI(int row, QString compName);
    bool saveToFile(M30_calibration_methods* method);
    void loadFromFile();
    void uploadSpectrum(int row, int type);
    void downloadSpectrum(int row, int type);
    void showSpectrum(int type, int index);

    // Buttons, connected by name.
    void on_btn_method_1_clicked();
    void on_btn_method_2_clicked();
    void on_btn_method_3_clicked();
    void on_btn_method_4_clicked();
    void on_btn_method_5_clicked();
    void on_btn_method_6_clicked();
    void on_btn_go_back_clicked();
    void on_btn_cancel_clicked();
    void on_btn_save_clicked();
    void on_btn_save_to_file_clicked();
    void on_btn_load_from_file_clicked();
    void on_btn_roi_1_clicked();
    void on_btn_roi2_clicked();
    void on_btn_roi3_clicked();
    void on_btn_roi4_clicked();
    void on_btn_roi5_clicked();
    void on_btn_roi6_clicked();

    void on_btn_upload0_clicked();
    void on_btn_upload1_clicked();
    void on_btn_upload2_clicked();
    void on_btn_upoad3_clicked();
    void on_btn_upload4_clicked();
    void on_btn_upload5_clicked();
    void on_btn_upload6_clicked();
    void on_btn_upload_u_bg_clicked();
    void on_btn_download0_clicked();
    void on_btn_download1_clicked();
    void on_btn_download2_clicked();
    void on_btn_download3_clicked();
    void on_btn_download4_clicked();
    void on_btn_download5_clicked();
    void on_btn_download6_clicked();
    void on_btn_download_u_bg_clicked();
    void on_btn_show0_clicked();
    void on_btn_show1_clicked();
    void on_btn_show2_clicked();
    void on_btn_show3_clicked();
    void on_btn_show4_clicked();
    void on_btn_show5_clicked();
    void on_btn_show6_clicked();
    void on_btn_show_u_bg_clicked();

    void on_btn_upload256_0_clicked();
    void on_btn_upload256_1_clicked();
    void on_btn_upload256_2_clicked();
    void on_btn_upload256_3_clicked();
    void on_btn_upload256_4_clicked();
    void on_btn_upload256_5_clicked();
    void on_btn_upload256_6_clicked();
    void on_btn_upload_u_bg_256_clicked();
    void on_btn_download256_0_clicked();
    void on_btn_download256_1_clicked();
    void on_btn_download256_2_clicked();
    void on_btn_download256_3_clicked();
    void on_btn_download256_4_clicked();
    void on_btn_download256_5_clicked();
    void on_btn_download256_6_clicked();
    void on_btn_download_u_bg256_clicked();
    void on_btn_show256_0_clicked();
    void on_btn_show256_1_clicked();
    void on_btn_show256_2_clicked();
    void on_btn_show256_3_clicked();
    void on_btn_show256_4_clicked();
    void on_btn_show256_5_clicked();
    void on_btn_show256_6_clicked();
    void on_btn_show_u_bg_256_clicked();

private:
    // The unit background in the row arguments of the spectrum transfers, and its spectrum index.
    static constexpr int UnitBackgroundRow = -1;
    static constexpr int UnitBackgroundIndex = 65000;

    // A number of the grid: its edit, how it is shown, its place in the record and in the method text file.
    struct NumberField
    {
        QLineEdit* edit;
        QString (*shown)(float);
        std::function<float(const M30_calibration_methods&)> get;
        std::function<void(M30_calibration_methods&, float)> set;
        int fileLine;
    };
    // A time of the method, shown from the background row and written into every row.
    struct TimeField
    {
        QLineEdit* edit;
        quint32 (M30_calibration_methods::*get)(int) const;
        void (M30_calibration_methods::*set)(int, quint32);
        int fileLine;
    };

    struct SpectrumButtons
    {
        QPushButton* show;
        QPushButton* download;
    };

    void chooseMethod(int k, QPushButton* button);
    void editRoi(int row);
    QLineEdit* edit(const QString& name) const;
    QLineEdit* valueEdit(int row, int i) const;
    std::vector<NumberField> numberFields() const;
    std::vector<TimeField> timeFields() const;
    SpectrumButtons spectrumButtons(int row, int type) const;
    void fillForm(const M30_calibration_methods& method);
    void enableSpectrumButtons(int row, int type, bool enabled);
    bool composeMethod(M30_calibration_methods& method);
    bool composeNumbers(M30_calibration_methods& method);
    bool readMethod(M30_calibration_methods& method) const;
    bool writeMethod(const M30_calibration_methods& method) const;
    void refuseNumber(QLineEdit* edit);

    Ui::MethodCalibrationWidget* ui;
    SpecWidget* m_spectrumWindow;
    std::shared_ptr<M30Protocol> m_protocol;
    // The names of the select page's buttons as the probe listed them.
    QList<QByteArray> m_listedNames;
    // The method being edited: its name as the probe lists it, by which every request names it, and as it is
    // shown.
    QByteArray m_methodKey;
    QString m_methodName;
    int m_methodIndex = -1;
};

#endif
