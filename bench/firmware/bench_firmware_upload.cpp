// Uploading a 256 KiB image to the simulated probe on loopback through the upgrade wizard (erase, block
// writes, flash), next to the same number of bare command round trips (8007) in the same run, and the same
// block writes sent straight through the system protocol. Argument: the erase reply's block size.
#include "Dialogs.h"
#include "comm.h"
#include "fw_utils.h"
#include "simprobelink.h"
#include "upg_firmware_wizard.h"

#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

constexpr int ImageSize = 256 * 1024;

// Points at the link that main opens, and only while RunSpecifiedBenchmarks runs. It is null
// before and after, and the benchmarks use it without a null check.
SimProbeLink* g_link = nullptr;
// Path of the container that main writes into the temporary directory. The file hook set in main
// returns it for every file request, so the wizard's browse button picks it without a dialog.
QString g_container;

// Erase, the block writes of the image at the block size the probe asks for (64 at least), the flash.
int commandsPerUpload(int preferredBlock)
{
    // Block sizes below 64, including the argument 0, are counted as 64.
    const int block = preferredBlock > 64 ? preferredBlock : 64;
    // Counts one erase, ceil(ImageSize / block) writes and one flash. For argument 0, the block is
    // 64, giving 262144 / 64 = 4096 writes and 4098 commands. For argument 4096 it gives 64 writes
    // and 66 commands.
    return 1 + (ImageSize + block - 1) / block + 1;
}

void BM_WizardUpload(benchmark::State& state)
{
    const int preferred = int(state.range(0));
    // Set once per run, before any wizard exists.
    g_link->sim().setPreferredBlockSize(uint16_t(preferred));
    for (auto _ : state) {
        state.PauseTiming();
        // Cleared while timing is paused, so the checks below count only this iteration's
        // commands.
        g_link->sim().log().clear();
        UploadFirmwareWizard wizard(nullptr, g_link->system(), QStringLiteral("tq70.kfw"), 12u, 0xffffffffu,
                                    QStringLiteral("TQ-70"), 1, 64);
        wizard.show();
        // Selects the file source, moves to the next page and browses. The browse is answered by
        // the file hook with g_container.
        wizard.findChild<QAbstractButton*>(QStringLiteral("radio_file"))->click();
        wizard.button(QWizard::NextButton)->click();
        wizard.findChild<QAbstractButton*>(QStringLiteral("browse_btn"))->click();
        QCoreApplication::processEvents(); // on screen before the operator goes on
        QEventLoop untilClosed;
        // The loop below runs until the wizard emits finished, however the upload ends.
        QObject::connect(&wizard, &QDialog::finished, &untilClosed, &QEventLoop::quit);
        state.ResumeTiming();

        // Only the commit click and the event loop it starts are timed.
        wizard.button(QWizard::CommitButton)->click();
        untilClosed.exec();

        state.PauseTiming();
        // A good upload logs exactly one 8103 command, and the total number of logged commands
        // equals commandsPerUpload. Otherwise the run is marked as failed.
        if (g_link->sim().log().count(8103) != 1 ||
            int(g_link->sim().log().size()) != commandsPerUpload(preferred))
            state.SkipWithError("upload incomplete");
        state.ResumeTiming();
    }
    // Reported so this row can be set against BM_BareRoundTrips, which sends the same count.
    state.counters["commands"] = commandsPerUpload(preferred);
}
// Measured in wall-clock time, because the upload is spent in the event loop and waiting on the
// link.
BENCHMARK(BM_WizardUpload)->Arg(0)->Arg(4096)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_BareRoundTrips(benchmark::State& state)
{
    // The same count an upload with this argument produces, so both rows send equally many
    // commands.
    const int count = commandsPerUpload(int(state.range(0)));
    for (auto _ : state) {
        for (int i = 0; i < count; ++i)
            if (g_link->system()->getSerial().isEmpty()) {
                state.SkipWithError("no serial number");
                return;
            }
    }
    state.counters["commands"] = count;
}
BENCHMARK(BM_BareRoundTrips)->Arg(0)->Arg(4096)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ProtocolBlockWrites(benchmark::State& state)
{
    // The same floor of 64 as in commandsPerUpload.
    const int block = state.range(0) > 64 ? int(state.range(0)) : 64;
    const QByteArray image(ImageSize, '\x5a');
    const auto* bytes = reinterpret_cast<const unsigned char*>(image.constData());
    for (auto _ : state) {
        // n is the block index, which reaches 4095 at 64-byte blocks. ImageSize divides by both 64
        // and 4096, so qMin only shortens a last block for other sizes.
        for (int at = 0, n = 0; at < ImageSize; at += block, ++n)
            if (!g_link->system()->writeExtFlash(short(n), bytes + at,
                                                 unsigned(qMin(block, ImageSize - at)))) {
                state.SkipWithError("write failed");
                return;
            }
    }
    // Counts only the block writes, with no erase or flash: 4096 for argument 0, 64 for argument
    // 4096.
    state.counters["commands"] = (ImageSize + block - 1) / block;
}
BENCHMARK(BM_ProtocolBlockWrites)->Arg(0)->Arg(4096)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Uses the offscreen platform unless the caller chose one, so the wizard can be shown without
    // a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication takes its own options out of argv before benchmark::Initialize parses the rest.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Fails here too when TQ70_COMM_INIT_FAIL=1 is set.
    if (comm_init() != 0) {
        std::fprintf(stderr, "transport library failed to start\n");
        return 1;
    }
    QTemporaryDir dir;
    const QString raw = dir.filePath(QStringLiteral("image.bin"));
    {
        QFile file(raw);
        file.open(QIODevice::WriteOnly);
        QByteArray image(ImageSize, '\0');
        // A linear congruential generator seeded with 1, so the image is the same in every run.
        // Each byte is bits 16 to 23 of the state.
        quint32 x = 1;
        for (int i = 0; i < ImageSize; ++i) {
            x = x * 1103515245u + 12345u;
            image[i] = char(x >> 16);
        }
        file.write(image);
    }
    g_container = dir.filePath(QStringLiteral("image.kfw"));
    if (!createKFW(g_container, raw, 12, QStringLiteral("TQ-70"), 1, 5, true, ImageSize)) {
        std::fprintf(stderr, "container not made\n");
        return 1;
    }
    // Every file request returns the container. Questions are answered Yes and every other message
    // Ok, so the wizard runs with no operator.
    Dialogs::setFileHook([](const Dialogs::FileRequest&) { return g_container; });
    Dialogs::setMessageHook([](const Dialogs::Message& m) {
        return m.kind == Dialogs::MessageKind::Question ? QMessageBox::Yes : QMessageBox::Ok;
    });

    // Stays 1 when the simulated link cannot be opened.
    int result = 1;
    {
        // Scoped so the link closes before benchmark::Shutdown and comm_shut.
        SimProbeLink link;
        if (link.open(SimProbeLink::Protocols::SystemOnly)) {
            g_link = &link;
            benchmark::RunSpecifiedBenchmarks();
            g_link = nullptr;
            result = 0;
        }
    }
    benchmark::Shutdown();
    comm_shut();
    return result;
}
