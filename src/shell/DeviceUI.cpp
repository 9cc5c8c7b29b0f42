/*
 * Keeps the builder a panel library registers and uses it in match() to make the interface for
 * family 12, then registers the interface's two protocols on the device.
 */
#include "DeviceUI.h"

#include "m17protocol.h"
#include "m30protocol.h"
#include "mxxdevice.h"

namespace {

constexpr int TQ70FamilyId = 12;

} // namespace

const char* const DeviceUI::DEV_LOG = "DEVICES";
DeviceUI::TQ70Builder DeviceUI::s_tq70Builder = nullptr;

DeviceUI::DeviceUI()
    : QWidget(nullptr)
    , m_perm(Permissions::current())
{
}

void DeviceUI::postCreateUI(DevicePanel&)
{
}

void DeviceUI::setTQ70Builder(TQ70Builder builder)
{
    s_tq70Builder = builder;
}

DeviceUI* DeviceUI::match(MXXDevice& device)
{
    if (device.type() != TQ70FamilyId || !s_tq70Builder)
        return nullptr;
    const auto system = std::make_shared<M17Protocol>();
    const auto family = std::make_shared<M30Protocol>();
    // Built before any registration, so a builder that returns null leaves the device untouched.
    DeviceUI* ui = s_tq70Builder(system, family);
    if (!ui)
        return nullptr;
    // The system protocol first; a protocol registered before a refusal stays with the device.
    const std::shared_ptr<Protocol> protocols[] = {system, family};
    for (const std::shared_ptr<Protocol>& protocol : protocols) {
        if (!device.registerProtocol(protocol)) {
            // The first refused protocol discards the interface.
            delete ui;
            return nullptr;
        }
    }
    return ui;
}
