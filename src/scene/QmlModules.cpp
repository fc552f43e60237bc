/*
 * Keeps one process-wide, mutex-guarded list of registrar functions without duplicates and runs a
 * copy of it in the order added.
 */
#include "scene/QmlModules.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace ortivex::qmlmodules {

namespace {

std::mutex& registrarMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<Registrar>& registrars()
{
    static std::vector<Registrar> list;
    return list;
}

} // namespace

void add(Registrar registrar)
{
    if (!registrar)
        return;
    std::lock_guard lock(registrarMutex());
    auto& list = registrars();
    if (std::find(list.begin(), list.end(), registrar) == list.end())
        list.push_back(registrar);
}

void registerAll()
{
    std::vector<Registrar> copy;
    {
        // The lock covers only the copy, so a registrar may call add() without deadlock; its
        // addition runs at the next registerAll().
        std::lock_guard lock(registrarMutex());
        copy = registrars();
    }
    for (Registrar registrar : copy)
        registrar();
}

} // namespace ortivex::qmlmodules
