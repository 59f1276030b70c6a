#pragma once

#include <QtGlobal>

#include <cxxabi.h>
#include <cstdlib>
#include <typeinfo>

namespace sv::platform {

// The one instance of T that the application's composition root built. The root installs each object
// once, after building it, and removes it again before destroying it; the classes' own "shared"
// accessors are thin reads of this. Nothing is ever created here: reading before the root installed
// the object is a programming error and ends the process with the type's name, instead of quietly
// opening a device, a bus or a file. Tests build their objects with explicit references, and install
// one only where the code under test reads it.
namespace detail {
// The readable name of a type, for the messages below.
inline const char *typeName(const std::type_info &type)
{
    int status = 0;
    // Kept for the rest of the process: it is only asked for on the way to a fatal message.
    char *name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    return status == 0 && name ? name : type.name();
}
} // namespace detail

template<typename T>
class Installed {
public:
    static void install(T *instance)
    {
        if (instance && s_instance && s_instance != instance)
            qFatal("%s is installed twice", detail::typeName(typeid(T)));
        s_instance = instance;
    }

    // Removes `instance` if it is the installed one (an owner going away).
    static void uninstall(T *instance)
    {
        if (s_instance == instance)
            s_instance = nullptr;
    }

    static T *find() { return s_instance; }

    static T &get()
    {
        if (!s_instance)
            qFatal("%s was read before the application built it", detail::typeName(typeid(T)));
        return *s_instance;
    }

private:
    static inline T *s_instance = nullptr;
};

// Code that runs without a composition root (unit tests, tools) may read a process default of a few
// basic services (the build settings, the notification centre, the string tables, the analytics
// engines, the autostart entry), made on first use. The application turns that off before it builds
// its root, so there every such read is of the instance the root built and owns, and a read before the
// root installed it ends the process like any other.
void setProcessDefaultsAllowed(bool allowed);
bool processDefaultsAllowed();

template<typename T, typename Make>
T &installedOrDefault(Make make)
{
    if (T *instance = Installed<T>::find())
        return *instance;
    if (!processDefaultsAllowed())
        qFatal("%s was read before the application built it", detail::typeName(typeid(T)));
    return *make(); // `make` keeps the default it makes
}

// A service an object cannot be built without; ends the process, naming it, when it is missing.
template<typename T>
T &required(T *service, const char *what)
{
    if (!service)
        qFatal("Built without %s", what);
    return *service;
}

// Installs an object for the lifetime of the guard (tests and the composition root).
template<typename T>
class InstallGuard {
public:
    explicit InstallGuard(T &instance) : m_instance(&instance) { Installed<T>::install(m_instance); }
    ~InstallGuard() { Installed<T>::uninstall(m_instance); }
    InstallGuard(const InstallGuard &) = delete;
    InstallGuard &operator=(const InstallGuard &) = delete;

private:
    T *m_instance;
};

} // namespace sv::platform
