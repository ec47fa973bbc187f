#include "models/factory/ModelFactory.h"

#include <algorithm>

#include "common/Text.h"
#include "device/records/DeviceCapabilities.h"
#include "models/api1/Series.h"
#include "models/api2/Ordex2Model.h"
#include "models/factory/ModelNames.h"

using namespace KORVELPI;

namespace {

template <typename Model>
std::unique_ptr<CBaseModel> Make(SDeviceCapabilities& capabilities, IKorvelDevice& owner) {
    return std::make_unique<Model>(capabilities, owner);
}

struct SeriesEntry {
    std::span<const std::string_view> names;
    std::unique_ptr<CBaseModel> (*make)(SDeviceCapabilities&, IKorvelDevice&);
    /// The CGI version from which these cameras no longer count as the series.
    std::optional<SVersion> supersededAt{};
};

/// In the order of trying.
constexpr SeriesEntry kSeries[] = {
    {series::kUpsilonNames, Make<CUpsilonSeries>},
    {series::kAlphaNames, Make<CAlphaSeries>},
    {series::kGammaNames, Make<CGammaSeries>},
    {series::kDeltaNames, Make<CDeltaSeries>},
    {series::kEtaNames, Make<CEtaSeries>},
    {series::kThetaNames, Make<CThetaSeries>},
    {series::kThetaZNames, Make<CThetaZSeries>},
    {series::kIotaNames, Make<CIotaSeries>},
    {series::kKappaNames, Make<CKappaSeries>},
    {series::kLambdaNames, Make<CLambdaSeries>},
    {series::kNuNames, Make<CNuSeries>},
    {series::kXiNames, Make<CXiSeries>},
    {series::kEpsilonNames, Make<CEpsilonSeries>},
    {series::kZetaNames, Make<CZetaSeries>},
    {series::kOmicronNames, Make<COmicronSeries>},
    {series::kRhoNames, Make<CRhoSeries>},
    {series::kSigmaNames, Make<CSigmaSeries>},
    {series::kTauNames, Make<CTauSeries>},
    {series::kMuNames, Make<CMuSeries>, SVersion{2, 3, 2}},
    {series::kPhiNames, Make<CPhiSeries>},
    {series::kLumacorLiteNames, Make<CLumacorLiteModel>},
};

}  // namespace

bool MatchModelName(std::span<const std::string_view> list, std::string_view modelName) {
    return std::ranges::any_of(list, [&](std::string_view entry) { return Contains(modelName, entry); });
}

std::unique_ptr<CBaseModel> CreateModel(std::string_view modelName, bool foundAsOrdex1,
                                        SDeviceCapabilities& capabilities, IKorvelDevice& owner) {
    for (const SeriesEntry& entry : kSeries) {
        if (entry.supersededAt && VersionAtLeast(capabilities.cgiVersion, *entry.supersededAt)) continue;
        if (MatchModelName(entry.names, modelName)) return entry.make(capabilities, owner);
    }
    return foundAsOrdex1 ? Make<CBaseModel>(capabilities, owner) : Make<COrdex2Model>(capabilities, owner);
}
