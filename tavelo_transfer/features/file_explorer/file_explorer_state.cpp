#include "features/file_explorer/file_explorer_state.h"

namespace tavelo::explorer {
namespace {

template <typename T> void take(T& field, const std::optional<T>& value)
{
    if (value)
        field = *value;
}

} // namespace

FileOperation FileOperation::copyWith(const Changes& c) const
{
    FileOperation out = *this;
    take(out.status, c.status);
    take(out.progress, c.progress);
    take(out.speed, c.speed);
    take(out.totalBytes, c.totalBytes);
    take(out.bytesTransferred, c.bytesTransferred);
    if (c.errorMessage)
        out.errorMessage = c.errorMessage;
    if (c.clearError)
        out.errorMessage.reset();
    return out;
}

FileExplorerState FileExplorerState::copyWith(const Changes& c) const
{
    FileExplorerState out = *this;
    take(out.localPath, c.localPath);
    take(out.localEntries, c.localEntries);
    if (c.remotePath)
        out.remotePath = c.remotePath;
    take(out.remoteEntries, c.remoteEntries);
    if (c.selectedDeviceId)
        out.selectedDeviceId = c.selectedDeviceId;
    take(out.sortBy, c.sortBy);
    take(out.sortAscending, c.sortAscending);
    take(out.isLoadingLocal, c.isLoadingLocal);
    take(out.isLoadingRemote, c.isLoadingRemote);
    if (c.errorMessage)
        out.errorMessage = c.errorMessage;
    take(out.selectedLocalPaths, c.selectedLocalPaths);
    take(out.selectedRemotePaths, c.selectedRemotePaths);
    take(out.operations, c.operations);
    take(out.showHiddenFiles, c.showHiddenFiles);
    if (c.clearError)
        out.errorMessage.reset();
    if (c.clearRemotePath)
        out.remotePath.reset();
    if (c.clearSelectedDevice)
        out.selectedDeviceId.reset();
    return out;
}

} // namespace tavelo::explorer
