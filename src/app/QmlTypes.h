#pragma once

namespace sv {

// Makes the application's shared managers known to QML as singletons of the module "Sonvale.Core"
// 1.0, each made by a factory that hands out the instance the composition root built (QML never owns
// it), and the view models that take their services from the root as creatable types. Call once, after
// the root is built and before the first QML engine loads anything. Qt Quick tests register fakes
// under the same names instead.
void registerSharedManagers();

// The URI and version the registrations use.
inline constexpr const char *kCoreUri = "Sonvale.Core";
inline constexpr int kCoreMajor = 1;
inline constexpr int kCoreMinor = 0;

} // namespace sv
