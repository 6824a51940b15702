/*
 * Builds the next operation or explorer state as a changed copy, leaving the original as it was,
 * so that old and new can be compared. A field added to either struct and its Changes also needs a
 * line here, or a change to it is silently dropped.
 */
#include "features/file_explorer/file_explorer_state.h"

#include "platform/record_changes.h"

namespace tavelo::explorer {

FileOperation FileOperation::copyWith(const Changes& c) const
{
    FileOperation out = *this;
    applyChange(out.status, c.status);
    applyChange(out.progress, c.progress);
    applyChange(out.speed, c.speed);
    applyChange(out.totalBytes, c.totalBytes);
    applyChange(out.bytesTransferred, c.bytesTransferred);
    applyChange(out.errorMessage, c.errorMessage, c.clearError);
    return out;
}

FileExplorerState FileExplorerState::copyWith(const Changes& c) const
{
    FileExplorerState out = *this;
    applyChange(out.localPath, c.localPath);
    applyChange(out.localEntries, c.localEntries);
    // An absent optional already means "keep", so going back to "no folder" needs the flag: empty
    // Changes leave "/rw" in place, clearRemotePath makes it nullopt.
    applyChange(out.remotePath, c.remotePath, c.clearRemotePath);
    applyChange(out.remoteEntries, c.remoteEntries);
    applyChange(out.selectedDeviceId, c.selectedDeviceId, c.clearSelectedDevice);
    applyChange(out.sortBy, c.sortBy);
    applyChange(out.sortAscending, c.sortAscending);
    applyChange(out.isLoadingLocal, c.isLoadingLocal);
    applyChange(out.isLoadingRemote, c.isLoadingRemote);
    applyChange(out.errorMessage, c.errorMessage, c.clearError);
    applyChange(out.selectedLocalPaths, c.selectedLocalPaths);
    applyChange(out.selectedRemotePaths, c.selectedRemotePaths);
    applyChange(out.operations, c.operations);
    applyChange(out.showHiddenFiles, c.showHiddenFiles);
    return out;
}

} // namespace tavelo::explorer
