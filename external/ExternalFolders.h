#pragma once

// Wires the external folders into the application delegate: its makers then build the folder
// list, the watcher (with the given latency and window, in seconds), the recent external documents
// and the sidebar's tree nodes from this library's classes. Start-up and the developer tool call
// it before the delegate is used.
namespace ExternalFolders {

void install(double watchLatency = 1.0, double watchWindow = 1.3);

} // namespace ExternalFolders
