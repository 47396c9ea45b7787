#pragma once

// Follows the changes inside the external folders and asks the sidebar to read changed folders
// again.
class KPLDirWatchingControllerInterface
{
public:
    virtual ~KPLDirWatchingControllerInterface() = default;
    // Reads the folder list again and watches exactly its folders that can be found.
    virtual void setupEventListernerPaths() = 0;
};
