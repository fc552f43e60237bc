#include "domain/PatientsManager.h"

namespace domain {

namespace {

class OfflinePatientsManager final : public PatientsManager {
public:
    OfflinePatientsManager(EventBus* bus, UserManager* users, QObject* parent)
        : PatientsManager(parent)
        , m_bus(bus)
        , m_users(users)
    {
    }

    void subscribeToEvents(EventBus*) override {}

private:
    EventBus* m_bus = nullptr;
    UserManager* m_users = nullptr;
};

} // namespace

std::unique_ptr<PatientsManager> createPatientsManager(EventBus* bus, UserManager* users, QObject* parent)
{
    return std::make_unique<OfflinePatientsManager>(bus, users, parent);
}

} // namespace domain
