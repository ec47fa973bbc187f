#include "device/BackfillLink.h"

#include <korvelpi/korvelpi.h>

#include <chrono>
#include <utility>

#include "common/Files.h"
#include "models/api1/BaseModel.h"

namespace KORVELPI {
namespace {

/// Lets a camera that has just come back settle before its storage is searched.
constexpr std::chrono::seconds kSearchDelay{30};

}  // namespace

bool BackfillLink::IsSupported() const {
    return engine_ ? engine_->IsDeviceRecording(device_.GetNumber()) : supported_;
}

void BackfillLink::SetConnected(bool connected) {
    if (std::exchange(connected_, connected) != connected && engine_) Report();
}

void BackfillLink::Interrupt() {
    search_.Cancel();
    connected_ = false;
    if (!engine_) return;
    Report();
    if (CBaseModel* model = device_.GetModel()) model->CancelRecordings(true);
}

void BackfillLink::Report() {
    using ipcam::EDeviceConnection;
    engine_->OnDeviceConnectionChanged({device_.GetNumber(), kPluginId},
                                       connected_ ? EDeviceConnection::Connected : EDeviceConnection::Disconnected,
                                       Clock::Wall());
}

void BackfillLink::StartRetrieve(const ipcam::RetrieveOperationPtr& operation) {
    if (!device_.GetModel()) return;
    search_ = ipcam::GetDelayedExecutor().ScheduleAfter(
        kSearchDelay, [this, operation] { device_.GetModel()->SearchRecordings(operation); });
}

void BackfillLink::SetBackfillPath(const ipcam::RetrieveOperationPtr& operation) {
    CBaseModel* model = device_.GetModel();
    if (!model) return;
    directory_ = operation->outputDirectory;
    device_.LogInfo("Backfill video will be written to " + QuotePath(directory_));
    model->DownloadRecordings(operation);
}

}  // namespace KORVELPI
