// The 48 buttons of the calibration-spectrum columns: upload, download and show per row and type.
#include "methodcalibrationwidget.h"

// Upload and download take the row first and the column's type second. Type 0 is for the plain
// columns and 1 for the 256 columns, and rows 0 to 6 are the method's rows. These slots reach
// their buttons through name-based connection, so renaming a button or a slot silently loses its
// handler.
void MethodCalibrationWidget::on_btn_upload0_clicked()
{
    uploadSpectrum(0, 0);
}

void MethodCalibrationWidget::on_btn_upload1_clicked()
{
    uploadSpectrum(1, 0);
}

void MethodCalibrationWidget::on_btn_upload2_clicked()
{
    uploadSpectrum(2, 0);
}

void MethodCalibrationWidget::on_btn_upoad3_clicked()
{
    uploadSpectrum(3, 0);
}

void MethodCalibrationWidget::on_btn_upload4_clicked()
{
    uploadSpectrum(4, 0);
}

void MethodCalibrationWidget::on_btn_upload5_clicked()
{
    uploadSpectrum(5, 0);
}

void MethodCalibrationWidget::on_btn_upload6_clicked()
{
    uploadSpectrum(6, 0);
}

// Row -1 makes uploadSpectrum send the unit background with an empty method name and spectrum
// index 65000, instead of as a row of the method.
void MethodCalibrationWidget::on_btn_upload_u_bg_clicked()
{
    uploadSpectrum(UnitBackgroundRow, 0);
}

// Downloads name the method by m_methodIndex, not by its key, so row n is fetched from whichever
// method showMethodsDetails last stored.
void MethodCalibrationWidget::on_btn_download0_clicked()
{
    downloadSpectrum(0, 0);
}

void MethodCalibrationWidget::on_btn_download1_clicked()
{
    downloadSpectrum(1, 0);
}

void MethodCalibrationWidget::on_btn_download2_clicked()
{
    downloadSpectrum(2, 0);
}

void MethodCalibrationWidget::on_btn_download3_clicked()
{
    downloadSpectrum(3, 0);
}

void MethodCalibrationWidget::on_btn_download4_clicked()
{
    downloadSpectrum(4, 0);
}

void MethodCalibrationWidget::on_btn_download5_clicked()
{
    downloadSpectrum(5, 0);
}

void MethodCalibrationWidget::on_btn_download6_clicked()
{
    downloadSpectrum(6, 0);
}

// Row -1 again, here mapped by downloadSpectrum to spectrum index 65000 before the fetched
// spectrum is written to the chosen file.
void MethodCalibrationWidget::on_btn_download_u_bg_clicked()
{
    downloadSpectrum(UnitBackgroundRow, 0);
}

// Show takes its arguments the other way round, type first and spectrum index second, and asks for
// no file path.
void MethodCalibrationWidget::on_btn_show0_clicked()
{
    showSpectrum(0, 0);
}

void MethodCalibrationWidget::on_btn_show1_clicked()
{
    showSpectrum(0, 1);
}

void MethodCalibrationWidget::on_btn_show2_clicked()
{
    showSpectrum(0, 2);
}

void MethodCalibrationWidget::on_btn_show3_clicked()
{
    showSpectrum(0, 3);
}

void MethodCalibrationWidget::on_btn_show4_clicked()
{
    showSpectrum(0, 4);
}

void MethodCalibrationWidget::on_btn_show5_clicked()
{
    showSpectrum(0, 5);
}

void MethodCalibrationWidget::on_btn_show6_clicked()
{
    showSpectrum(0, 6);
}

// For the plain column's unit background, index 65000 goes straight to showSpectrum, which has no
// row -1 mapping of its own.
void MethodCalibrationWidget::on_btn_show_u_bg_clicked()
{
    showSpectrum(0, UnitBackgroundIndex);
}

// The 256 columns repeat the plain ones with type 1, which also picks the channel count
// CalibSpectrumFile reads an upload against.
void MethodCalibrationWidget::on_btn_upload256_0_clicked()
{
    uploadSpectrum(0, 1);
}

void MethodCalibrationWidget::on_btn_upload256_1_clicked()
{
    uploadSpectrum(1, 1);
}

void MethodCalibrationWidget::on_btn_upload256_2_clicked()
{
    uploadSpectrum(2, 1);
}

void MethodCalibrationWidget::on_btn_upload256_3_clicked()
{
    uploadSpectrum(3, 1);
}

void MethodCalibrationWidget::on_btn_upload256_4_clicked()
{
    uploadSpectrum(4, 1);
}

void MethodCalibrationWidget::on_btn_upload256_5_clicked()
{
    uploadSpectrum(5, 1);
}

void MethodCalibrationWidget::on_btn_upload256_6_clicked()
{
    uploadSpectrum(6, 1);
}

void MethodCalibrationWidget::on_btn_upload_u_bg_256_clicked()
{
    uploadSpectrum(UnitBackgroundRow, 1);
}

void MethodCalibrationWidget::on_btn_download256_0_clicked()
{
    downloadSpectrum(0, 1);
}

void MethodCalibrationWidget::on_btn_download256_1_clicked()
{
    downloadSpectrum(1, 1);
}

void MethodCalibrationWidget::on_btn_download256_2_clicked()
{
    downloadSpectrum(2, 1);
}

void MethodCalibrationWidget::on_btn_download256_3_clicked()
{
    downloadSpectrum(3, 1);
}

void MethodCalibrationWidget::on_btn_download256_4_clicked()
{
    downloadSpectrum(4, 1);
}

void MethodCalibrationWidget::on_btn_download256_5_clicked()
{
    downloadSpectrum(5, 1);
}

void MethodCalibrationWidget::on_btn_download256_6_clicked()
{
    downloadSpectrum(6, 1);
}

// The same unit background transfer as the plain column, with type 1.
void MethodCalibrationWidget::on_btn_download_u_bg256_clicked()
{
    downloadSpectrum(UnitBackgroundRow, 1);
}

// Indices 0 to 6 here are the spectrum indices that the rows upload to, so show n displays what
// upload n sent.
void MethodCalibrationWidget::on_btn_show256_0_clicked()
{
    showSpectrum(1, 0);
}

void MethodCalibrationWidget::on_btn_show256_1_clicked()
{
    showSpectrum(1, 1);
}

void MethodCalibrationWidget::on_btn_show256_2_clicked()
{
    showSpectrum(1, 2);
}

void MethodCalibrationWidget::on_btn_show256_3_clicked()
{
    showSpectrum(1, 3);
}

void MethodCalibrationWidget::on_btn_show256_4_clicked()
{
    showSpectrum(1, 4);
}

void MethodCalibrationWidget::on_btn_show256_5_clicked()
{
    showSpectrum(1, 5);
}

void MethodCalibrationWidget::on_btn_show256_6_clicked()
{
    showSpectrum(1, 6);
}

// Type 1 with index 65000 shows the 256-column unit background under the current method index.
void MethodCalibrationWidget::on_btn_show_u_bg_256_clicked()
{
    showSpectrum(1, UnitBackgroundIndex);
}
