// tq70-sim: a simulated TQ70 probe on TCP or a pseudo-terminal, answering discovery datagrams.
#include "SimEngine.h"
#include "SimScript.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char* const kUsage =
    "Usage: tq70-sim [--listen HOST:PORT | --pty] [--discovery[=PORT]] [--serial TEXT]\n"
    "                [--script FILE] [--log FILE]\n"
    "\n"
    "A simulated TQ70 probe (family 12 with the system commands of family 3).\n"
    "  --listen HOST:PORT  serve the device link on TCP (default 127.0.0.1:4444); port 0 picks a free\n"
    "                      port. The first line on standard output is the port number.\n"
    "  --pty               serve it on a pseudo-terminal instead; the first line is its path.\n"
    "  --discovery[=PORT]  answer discovery requests (8601) on this UDP port (default 4455), shared\n"
    "                      with other probes; the answer (8600) goes back to the sender.\n"
    "  --serial TEXT       serial number (default C7001234); a first letter other than C makes the\n"
    "                      probe identify as another family (X1234567: the system family 3).\n"
    "  --script FILE       apply a script (below).\n"
    "  --log FILE          append every received command: \"<command> <word> <payload hex>\".\n"
    "\n"
    "Commands without a rule get the probe's answer; commands it does not know get an empty reply\n"
    "with status 0. 8021 (restart) is acknowledged, then the link closes after 100 ms. An assay\n"
    "(8309) plays 30 samples, one every 500 ms, unless a script says otherwise.\n"
    "The probe runs until SIGINT or SIGTERM.\n"
    "\n";

bool splitHostPort(const std::string& text, std::string& host, int& port)
{
    // Searching from the right lets the host itself contain colons, so "::1:4444" splits into host
    // "::1" and port 4444; a colon at index 0 is rejected because the host would be empty.
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0)
        return false;
    host = text.substr(0, colon);
    try {
        size_t used = 0;
        port = std::stoi(text.substr(colon + 1), &used);
        // The consumed count must cover the whole text after the colon, so "localhost:44x" fails
        // (stoi stops after "44"), and "localhost:" fails because stoi throws on empty text.
        return used == text.size() - colon - 1 && port >= 0 && port <= 65535;
    } catch (const std::exception&) {
        return false;
    }
}

int usageError(const std::string& message)
{
    std::fprintf(stderr, "tq70-sim: %s\n%s", message.c_str(), kUsage);
    // Exit status 2 marks a command-line mistake, while failures after parsing return 1.
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    tq70sim::EngineConfig config;
    config.listenPort = 4444;
    std::string scriptPath;
    std::string logPath;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Advancing i consumes the option's argument so the loop does not read it as an option; it
        // yields nullptr when the option is the last word.
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (arg == "--help" || arg == "-h") {
            std::printf("%s%s", kUsage, tq70sim::kScriptHelp);
            return 0;
        } else if (arg == "--listen") {
            const char* v = value();
            int port = 0;
            if (!v || !splitHostPort(v, config.listenHost, port))
                return usageError("--listen takes HOST:PORT");
            // The narrowing is safe because splitHostPort has already limited port to 0..65535.
            config.listenPort = uint16_t(port);
        } else if (arg == "--pty") {
            config.pty = true;
        } else if (arg == "--discovery") {
            config.discoveryPort = 4455;
        } else if (arg.rfind("--discovery=", 0) == 0) {
            try {
                size_t used = 0;
                // 12 is the length of "--discovery=", so the rest is the port text;
                // "--discovery=70000" parses but fails the range test and becomes a usage error.
                const std::string text = arg.substr(12);
                config.discoveryPort = std::stoi(text, &used);
                if (used != text.size() || config.discoveryPort < 0 || config.discoveryPort > 65535)
                    throw std::out_of_range("port");
            } catch (const std::exception&) {
                return usageError("--discovery takes a port number");
            }
        } else if (arg == "--serial") {
            const char* v = value();
            if (!v || !*v)
                return usageError("--serial takes a text");
            config.serial = v;
        } else if (arg == "--script") {
            const char* v = value();
            if (!v)
                return usageError("--script takes a file");
            scriptPath = v;
        } else if (arg == "--log") {
            const char* v = value();
            if (!v)
                return usageError("--log takes a file");
            logPath = v;
        } else {
            return usageError("unknown option " + arg);
        }
    }

    // Signals are taken by sigwait below; the engine thread inherits the blocked mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // This must happen before the engine is created and started, so every thread it spawns
    // inherits the mask and SIGINT or SIGTERM reaches sigwait instead of killing the process.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    tq70sim::SimEngine engine(config);
    // The built-in 30-sample assay is installed before the script runs, so a script directive can
    // replace it.
    tq70sim::AssayScript demoAssay;
    demoAssay.totalSamples = 30;
    demoAssay.intervalMs = 500;
    engine.setAssayScript(demoAssay);
    std::string error;
    // The log is opened before start so that commands from the first connection are already
    // recorded.
    if (!logPath.empty() && !engine.log().openFile(logPath)) {
        std::fprintf(stderr, "tq70-sim: cannot open log %s\n", logPath.c_str());
        return 1;
    }
    if (!scriptPath.empty() && !tq70sim::applyScriptFile(scriptPath, engine, &error)) {
        std::fprintf(stderr, "tq70-sim: %s: %s\n", scriptPath.c_str(), error.c_str());
        return 1;
    }
    if (!engine.start(&error)) {
        std::fprintf(stderr, "tq70-sim: %s\n", error.c_str());
        return 1;
    }
    // The first output line is the pty path or the bound port, which differs from the requested
    // one when port 0 was given.
    if (config.pty)
        std::printf("%s\n", engine.ptyPath().c_str());
    else
        std::printf("%u\n", unsigned(engine.port()));
    // The discovery line is printed only when discoveryPort is non-negative, and it shows the port
    // the engine actually bound.
    if (config.discoveryPort >= 0)
        std::printf("discovery %u\n", unsigned(engine.discoveryPort()));
    // Flushing matters when stdout is a pipe and therefore fully buffered; a parent waiting for
    // the port line would otherwise block.
    std::fflush(stdout);

    int signal = 0;
    // The main thread sleeps here until SIGINT or SIGTERM; which of the two arrived is not used.
    sigwait(&signals, &signal);
    engine.stop();
    return 0;
}
