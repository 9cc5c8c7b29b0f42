/*
 * Registers the device UI before runApplication starts the application.
 */
#include "Startup.h"
#include "TQ70DeviceUI.h"

int main(int argc, char** argv)
{
    TQ70DeviceUI::registerWithShell();
    return runApplication(argc, argv);
}
