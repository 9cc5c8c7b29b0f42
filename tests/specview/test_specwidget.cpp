/*
 * Exercises the spectrum preview window: the form as built, how loading a count vector resizes the
 * graph and sets its channel calibration, that Cancel hides the window but keeps the loaded data,
 * the layout of a saved spectrum file, and that a null vector is ignored. Each test builds its own
 * SpecWidget, so no state passes between tests.
 */
#include "graphtestutil.h"
#include "specgraphwidget.h"
#include "specwidget.h"

#include <QFile>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

class TestSpecWidget : public QObject
{
    Q_OBJECT

private slots:
    void form()
    {
        SpecWidget window;
        QCOMPARE(window.objectName(), QStringLiteral("SpecWidget"));
        QCOMPARE(window.windowTitle(), QStringLiteral("Spectrum preview"));
        QCOMPARE(window.windowModality(), Qt::ApplicationModal);
        QCOMPARE(window.size(), QSize(400, 300));
        QVERIFY(window.findChild<QVBoxLayout*>(QStringLiteral("verticalLayout")));
        QVERIFY(window.findChild<QHBoxLayout*>(QStringLiteral("horizontalLayout")));
        QCOMPARE(window.findChild<specGraphWidget*>(QStringLiteral("graph")), window.graph());
        QPushButton* cancel = window.findChild<QPushButton*>(QStringLiteral("btn_cancel"));
        QVERIFY(cancel);
        QCOMPARE(cancel->text(), QStringLiteral("Cancel"));
        // Before any spectrum is loaded the graph has 1024 channels, which is the value
        // nullCountsIgnored checks is left unchanged.
        QCOMPARE(window.graph()->numChannels(), 1024);
        QVERIFY(window.isHidden());
    }

    void calibrationFollowsTheCounts_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<float>("kevPerChannel");
        // Channels times keV per channel stays constant, 256 × 12 = 1024 × 3 = 3072, so the
        // calibration scales inversely with the channel count.
        QTest::newRow("256") << 256 << 12.f;
        QTest::newRow("1024") << 1024 << 3.f;
    }

    void calibrationFollowsTheCounts()
    {
        QFETCH(int, channels);
        QFETCH(float, kevPerChannel);
        SpecWidget window;
        QVector<int> counts(channels, 6);
        window.loadSpectrum(&counts);
        const TGraphSpectrum* slot = window.graph()->spectrum(0);
        QCOMPARE(slot->channels, channels);
        QCOMPARE(slot->a1, kevPerChannel);
        QCOMPARE(window.graph()->numChannels(), channels);
        QCOMPARE(window.graph()->currentSlot(), 0);
        // Loading a spectrum does not show the window by itself.
        QVERIFY(window.isHidden());
    }

    void cancelHidesAndKeepsTheSpectrum()
    {
        SpecWidget window;
        QVector<int> counts(256);
        // Each count equals its channel index, so counts[200] == 200 later proves the data
        // survived the hide and show.
        for (int i = 0; i < 256; ++i)
            counts[i] = i;
        window.loadSpectrum(&counts);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("btn_cancel")), Qt::LeftButton);
        QVERIFY(window.isHidden());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.graph()->spectrum(0)->counts[200], 200);
        QCOMPARE(window.graph()->numChannels(), 256);
        const QImage image = renderWidget(*window.graph());
        QVERIFY(!image.isNull());
    }

    void savedWithZeroTimesAndFwhm()
    {
        ScriptedDialogs dialogs;
        QTemporaryDir dir;
        SpecWidget window;
        QVector<int> counts(256, 2);
        window.loadSpectrum(&counts);
        window.graph()->saveFile(dir.filePath(QStringLiteral("preview.spc")));
        QFile file(dir.filePath(QStringLiteral("preview.spc")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        QCOMPARE(lines.size(), 256 + 3 + 1);
        QCOMPARE(lines[0], QByteArray("0"));
        QCOMPARE(lines[1], QByteArray("0"));
        QCOMPARE(lines[2], QByteArray("2"));
        QCOMPARE(lines[258], QByteArray("0 0.000000 12.000000 0.000000"));
    }

    void nullCountsIgnored()
    {
        SpecWidget window;
        window.loadSpectrum(nullptr);
        QCOMPARE(window.graph()->numChannels(), 1024);
    }
};

QTEST_MAIN(TestSpecWidget)
#include "test_specwidget.moc"
