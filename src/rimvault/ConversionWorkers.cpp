/*
 * Turns a downloaded container file into a recording on a worker thread and reports the outcome to
 * the requester. Start settles the target path and its directory on the caller's thread, then
 * gives the worker its own copies of the request, the path and the logger. The worker converts
 * either straight to the target or to a side file that is settled into place afterwards, and
 * removes the source after a success. Steps that throw become log lines and a Failure result.
 */
#include "rimvault/ConversionWorkers.h"

#include <fmt/core.h>
#include <sys/stat.h>

#include <filesystem>
#include <thread>

#include "common/Files.h"
#include "psfile/Recording.h"
#include "psfile/RecordingNames.h"
#include "psfile/SideFile.h"
#include "psfile/convert/PSConvert.h"
#include "rimvault/ConvertRequest.h"

namespace ipcam {
namespace {

using namespace std::chrono_literals;
using LogError = ConversionWorkers::LogError;

constexpr std::uint8_t kEventFlag = 0x80;
constexpr auto kRemovalRetry = 1s;

std::string ErrorLine(std::string_view error, std::string_view action, const SConvertRequest& request) {
    return fmt::format("RimVault error '{}' attempting to {} the file '{}'", error, action,
                       KORVELPI::QuotePath(request.sourcePath));
}

/// Runs the steps; when they throw, logs that and gives false.
template <typename Steps>
bool Attempt(const SConvertRequest& request, const LogError& logError, Steps&& steps) {
    try {
        steps();
        return true;
    } catch (const std::exception& error) {
        logError(ErrorLine(error.what(), "decontainerize", request));
        return false;
    }
}

void Report(const SConvertRequest& request, PsConvertResult result) {
    if (request.onComplete) request.onComplete(result);
}

int Convert(const SConvertRequest& request, const std::string& target) {
    PSConvert converter(GetNullProgressIndicator());
    converter.options.VideoChannel = converter.options.AudioChannel = static_cast<std::uint16_t>(request.channel);
    converter.options.StartTimeMs = request.startTime.time_since_epoch() / 1ms;
    converter.options.Flags = request.recordingType == ERecordingType::Event ? kEventFlag : 0;
    return converter.Convert(request.sourcePath, target);
}

// A first failure gets one second to pass, and the second is logged. Neither changes the reported
// result, since the recording is already in place.
void RemoveSource(const SConvertRequest& request, const LogError& logError) {
    std::error_code error;
    std::filesystem::remove(request.sourcePath, error);
    if (!error) return;
    std::this_thread::sleep_for(kRemovalRetry);
    std::filesystem::remove(request.sourcePath, error);
    if (error) logError(ErrorLine(error.message(), "delete", request));
}

void ConvertDownloadedFile(const SConvertRequest& request, const std::string& target, const LogError& logError) {
    const std::optional<bool> writesBeside = psfile::WritesBeside(target);
    if (!writesBeside) {
        logError(ErrorLine("the recording beside its name could not be settled", "convert", request));
        return Report(request, PsConvertResult::Failure);
    }
    const bool beside = *writesBeside;
    const std::string output = beside ? psfile::SidePathOf(target) : target;
    // Begins as failed, so that a converter that throws leaves a failure code for the steps below.
    int result = psconvert::kFailed;
    Attempt(request, logError, [&] { result = Convert(request, output); });
    ::chmod(output.c_str(), psfile::kFileMode);
    ::chmod(psfile::IndexPathOf(output).c_str(), psfile::kFileMode);
    // Kept, the source can be converted again.
    if (beside && !psfile::SettleSide(target)) result = psconvert::kFailed;

    if (result == psconvert::kOk) {
        RemoveSource(request, logError);
    } else {
        logError(fmt::format("RimVault psconvert return error code {} attempting to convert the file '{}'", result,
                             KORVELPI::QuotePath(request.sourcePath)));
    }
    Report(request, result == psconvert::kOk ? PsConvertResult::Success : PsConvertResult::Failure);
}

}  // namespace

void ConversionWorkers::Start(const SConvertRequest& request) {
    // Finished workers are dropped without waiting. Those still busy must stay in the list,
    // because destroying a future from std::async waits for its thread and would hold up the
    // caller.
    workers_.remove_if([](const auto& worker) { return worker.wait_for(0s) == std::future_status::ready; });
    const bool started = Attempt(request, logError_, [&] {
        const KORVELPI::SRecordingName target = KORVELPI::MakeChannelRecordingFileName(
            request.startTime, request.baseDirectory, request.pluginId, request.device, request.channel);
        // Without its directory the conversion fails, and says so.
        KORVELPI::CreateDirectories(target.directory);
        workers_.push_back(
            std::async(std::launch::async, ConvertDownloadedFile, request, target.Path().string(), logError_));
    });
    // A worker that has started reports for itself. This answers for a request whose path,
    // directory or thread could not be had.
    if (!started) Report(request, PsConvertResult::Failure);
}

}  // namespace ipcam
