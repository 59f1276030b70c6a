#pragma once

namespace sv {

// Connects the services that meet only through small interfaces: the next-track request's position
// comes from the location manager (with the listener's consent), a push token goes to the backend
// through the repository. Called once at start-up on the main thread.
void wireServices();

} // namespace sv
