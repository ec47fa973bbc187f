#include "context/PrimaryContext.h"

#include "analytics/metadata/ObjectAttributes.h"
#include "analytics/rules/MetadataDefinition.h"
#include "common/Text.h"
#include "plugin/host/HostEvents.h"

namespace {

constexpr std::size_t kMaxMetadataDocument = 262144;

}  // namespace

CPrimaryContext::CPrimaryContext(IKorvelDevice& device, IContextInput& input)
    : CContext(device, input, 0), ptzState_(input.GetNumber()) {}

void CPrimaryContext::FillFdSets(KORVELPI::DescriptorSet& descriptors, KORVELPI::SteadyTime now) {
    CContext::FillFdSets(descriptors, now);
    SendDuePtzRequest(now);
    ExpireAlarmPresets();
}

void CPrimaryContext::SetProfile(const KORVELPI::VideoProfile& profile, bool reconnect) {
    const bool newAudio = profile.audioInput != KORVELPI::EProfileAudio::NotReported &&
                          profile.audioInput != GetCurrentProfile().audioInput;
    CContext::SetProfile(profile, reconnect);
    if (!newAudio) return;
    Settings().audioWanted = GetCurrentProfile().audioInput == KORVELPI::EProfileAudio::Enabled;
    Reopen();
}

bool CPrimaryContext::SetMaskRectFromList(std::span<const std::string_view> numbers) {
    const auto side = [&](std::size_t index) { return KORVELPI::ParseLeadingInt(numbers[index]).value_or(0); };
    if (numbers.empty()) return SetMaskRect({});
    return numbers.size() >= 4 && SetMaskRect({side(0), side(1), side(2), side(3)});
}

void CPrimaryContext::OpenStream(const std::string& path) {
    analyticMetadata_.reset();
    CContext::OpenStream(path);
}

void CPrimaryContext::OnMetadata(KORVELPI::ByteSpan data, KORVELPI::WallTime /*time*/) {
    if (!analyticMetadata_) {
        // The analytics discovery that makes the rule may end after the stream has opened.
        if (!Device().FindAnalyticRule(InputNumber(), KORVELPI::kAnalyticMetadataRule)) return;
        analyticMetadata_.emplace(kMaxMetadataDocument, [this](std::string_view text) { OnAnalyticMetadata(text); });
    }
    analyticMetadata_->Append(data);
}

void CPrimaryContext::OnAnalyticMetadata(std::string_view document) {
    const KORVELPI::SAnalyticRule* rule = Device().FindAnalyticRule(InputNumber(), KORVELPI::kAnalyticMetadataRule);
    if (!rule || !rule->EnableEventMeta) return;

    const KORVELPI::SOnvifMetadataFrame frame = KORVELPI::ParseOnvifMetadataDocument(document);
    const std::vector<ipcam::EventObject> objects = KORVELPI::ObjectsToAttributeLists(frame);
    if (!objects.empty()) ipPlugin::SendAnalyticsEventAt(HostAddress{rule->HostObjectId}, false, objects, frame.Time);
}
