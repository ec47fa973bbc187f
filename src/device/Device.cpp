#include "device/Device.h"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "context/PrimaryContext.h"
#include "device/EventLink.h"
#include "ipcam/http/HttpSession.h"
#include "models/api1/BaseModel.h"
#include "plugin/host/HostAddress.h"
#include "plugin/host/Xml.h"

using namespace KORVELPI;

namespace {

constexpr int kBankSize = kChannelsPerBank;
constexpr SVersion kChannelReplayVersion{2, 5, 3};

}  // namespace

CDevice::CDevice(std::uint32_t number, ipcam::IRimVaultEventSink* engine)
    : number_(number),
      streamCapabilities_{.maxResolution = {1280, 1024}},
      alarms_(number, capabilities_, [this](std::uint32_t output, bool level) { SetOutput(output, level); }),
      analytics_(number),
      backfill_(*this, engine),
      timeSync_(*this),
      statusObserver_(ipcam::CreateChannelObserver(ipcam::kConnectionStatusObserver, number)) {}

CDevice::~CDevice() {
    // Each of these calls back into the device while it goes, and may need those that follow it.
    enabled_ = false;
    session_.reset();
    events_.reset();
    InputMap().swap(inputs_);
    model_.reset();
}

void CDevice::Log(LogLevel level, std::string_view text) {
    ipPlugin::Log(level, "%s - %s.", Name(), std::string(text).c_str());
}

void CDevice::FillFdSets(DescriptorSet& descriptors) {
    backfill_.FillFdSets(descriptors);
    if (!events_) return;
    const SteadyTime now = Clock::Steady();
    for (const auto& [number, input] : inputs_) input->FillFdSets(descriptors, now);
    // Only here, while connected: a release that cannot reach the camera would leave its relay on.
    alarms_.ExpireHolds();
}

bool CDevice::ProcessFdSets(const DescriptorSet& descriptors) {
    timeSync_.Poll();
    backfill_.ProcessFdSets(descriptors);
    bool changed = false;
    for (const auto& [number, input] : inputs_) changed |= input->ProcessFdSets(descriptors);
    return std::exchange(statusChanged_, false) || changed;
}

void CDevice::OnTimer(WallTime now) {
    if (events_) events_->OnTimer(now);
}

void CDevice::OnWrite(ByteSpan data, std::uint8_t subAddress) {
    CInput* input = GetOrCreateInput(0, true);
    // The host talks only to the first input's audio output.
    if (subAddress == kAudioOutputSubAddress) input->SendAudioOut(data);
}

void CDevice::SetOutput(std::uint32_t output, bool level) {
    if (model_) MakeAlarmRequest(model_->GetAlarmOutputRequest(output, level));
}

void CDevice::UpdateConnectedState() {
    backfill_.SetConnected(std::ranges::any_of(inputs_, [](const auto& entry) { return entry.second->IsConnected(); }));
}

void CDevice::SelectBank(int channelCount) {
    const int bank = static_cast<int>(bank_);
    const int first = bank * kBankSize;
    const bool bankExists = first < channelCount;
    channelCount_ = channelCount;
    videoInputCount_ = bankExists ? static_cast<std::uint32_t>(std::min(channelCount - first, kBankSize)) : 1;

    inputs_.erase(inputs_.lower_bound(videoInputCount_), inputs_.end());
    for (std::uint32_t input = 0; input < videoInputCount_; ++input) GetOrCreateInput(input, true);

    if (model_) {
        const Channels channels = BankChannels();
        model_->QueryImageSettings(
            [this] {
                model_->RequestPresets();
                timeSync_.Start();
            },
            channels);
        capabilities_.privacyMaskSupported = model_->QueryPrivacyMasks(channels.query);
    }

    if (!bankExists) {
        const int banks = (std::max(channelCount, 0) + kBankSize - 1) / kBankSize;
        ipPlugin::Log(LogLevel::Warning, "%s - Bank %d requested on device with only %d bank%s.", Name(), bank + 1,
                      banks, banks < 2 ? "" : "s");
    }
}

Channels CDevice::BankChannels() const {
    Channels channels;
    for (std::uint32_t input = 0; input < videoInputCount_; ++input) {
        channels.numbers.push_back(static_cast<int>(bank_ * kChannelsPerBank + input));
    }
    if (IsMultiChannel()) channels.query = fmt::format("&Channel={}", fmt::join(channels.numbers, ","));
    return channels;
}

std::optional<std::uint32_t> CDevice::GetInputOfChannel(std::uint32_t channel) const {
    const std::uint32_t input = channel % kChannelsPerBank;
    if (channel / kChannelsPerBank != bank_ || !FindInput(input)) return std::nullopt;
    return input;
}

bool CDevice::IsCgiVersionAtLeast() const {
    return inputs_.size() > 1 && VersionAtLeast(capabilities_.cgiVersion, kChannelReplayVersion);
}

CInput* CDevice::FindInput(std::uint32_t input) const {
    const auto found = inputs_.find(input);
    return found == inputs_.end() ? nullptr : found->second.get();
}

CInput* CDevice::GetOrCreateInput(std::uint32_t input, bool create) {
    CInput* found = FindInput(input);
    if (found || !create || input >= kChannelsPerBank) return found;
    return inputs_.emplace(input, std::make_unique<CInput>(*this, input)).first->second.get();
}

CPtzState& CDevice::GetInputSettings(std::uint32_t input) {
    CInput* found = GetOrCreateInput(input, true);
    if (!found) throw std::out_of_range("no such input");
    return found->GetPrimaryContext().PtzState();
}

int CDevice::GetInputRotation(std::uint32_t input) const {
    const CInput* found = FindInput(input);
    return found ? found->GetRotation() : 0;
}

bool CDevice::SetInputBacklightMode(EBacklightMode mode, const ordex2::SChannelEnableLevel& record) {
    CInput* input = FindInput(record.channel);
    return !input || input->SetBacklightMode({record.enable, mode, record.level});
}

bool CDevice::SetInputMaskRect(std::uint32_t input, const SMaskRect& rectangle) {
    CInput* found = FindInput(input);
    return found && found->SetMaskRect(rectangle);
}

bool CDevice::ImportPreset(const std::vector<ordex2::SPresetName>& presets) {
    for (const auto& [number, input] : inputs_) input->ImportPreset(presets);
    return false;
}

void CDevice::OnPtzCapabilitiesRead() {
    if (ApplyHeldPresets(*this)) SetStatusChanged();
}

void CDevice::SetAudioOutAvailable(bool available, std::uint32_t input) {
    if (CInput* found = GetOrCreateInput(input, true)) found->SetAudioOutAvailable(available);
}
