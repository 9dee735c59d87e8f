#pragma once
namespace zr {
// Registers the analytics, remote configuration, notification, review, share, link and probe types and connects
// the services to the other subsystems' seams.
void RegisterServicesTypes();
}  // namespace zr
