/// The model numbers of each first-generation series.
///
/// These are placeholders: replace them with the numbers of the cameras to be served. An entry matches wherever it
/// occurs in the name that a camera reports.
#pragma once

#include <string_view>

namespace series {

inline constexpr std::string_view kUpsilonNames[] = {"KV01-0001", "KV01-0002", "KV01-0003",
                                                     "KV01-0004", "KV01-0005", "KV01-0006"};
inline constexpr std::string_view kAlphaNames[] = {"KV02-0001", "KV02-0002", "KV02-0003",
                                                   "KV02-0004", "KV02-0005", "KV02-0006"};
inline constexpr std::string_view kGammaNames[] = {"KV03-0001", "KV03-0002", "KV03-0003", "KV03-0004"};
inline constexpr std::string_view kDeltaNames[] = {"KV04-0001", "KV04-0002", "KV04-0003", "KV04-0004", "KV04-0005"};
inline constexpr std::string_view kEtaNames[] = {"KV05-0001", "KV05-0002", "KV05-0003", "KV05-0004",
                                                 "KV05-0005", "KV05-0006", "KV05-0007", "KV05-0008"};
inline constexpr std::string_view kThetaNames[] = {"KV06-0001", "KV06-0002"};
inline constexpr std::string_view kThetaZNames[] = {"KV07-0001"};
inline constexpr std::string_view kIotaNames[] = {"KV08-0001", "KV08-0002"};
inline constexpr std::string_view kKappaNames[] = {"KV09-0001"};
inline constexpr std::string_view kLambdaNames[] = {"KV10-0001", "KV10-0002"};
inline constexpr std::string_view kNuNames[] = {"KV11-0001", "KV11-0002", "KV11-0003", "KV11-0004",
                                                "KV11-0005", "KV11-0006", "KV11-0007"};
inline constexpr std::string_view kXiNames[] = {"KV12-0001", "KV12-0002", "KV12-0003",
                                                "KV12-0004", "KV12-0005", "KV12-0006"};
inline constexpr std::string_view kEpsilonNames[] = {"KV13-0001", "KV13-0002", "KV13-0003", "KV13-0004"};
inline constexpr std::string_view kZetaNames[] = {"KV14-0001", "KV14-0002", "KV14-0003", "KV14-0004",
                                                  "KV14-0005", "KV14-0006", "KV14-0007", "KV14-0008"};
inline constexpr std::string_view kOmicronNames[] = {"KV15-0001", "KV15-0002", "KV15-0003"};
inline constexpr std::string_view kRhoNames[] = {"KV16-0001", "KV16-0002", "KV16-0003", "KV16-0004", "KV16-0005"};
inline constexpr std::string_view kSigmaNames[] = {"KV17-0001", "KV17-0002", "KV17-0003",
                                                   "KV17-0004", "KV17-0005", "KV17-0006"};
inline constexpr std::string_view kTauNames[] = {"KV18-0001", "KV18-0002"};
inline constexpr std::string_view kMuNames[] = {"KV19-0001", "KV19-0002", "KV19-0003", "KV19-0004", "KV19-0005",
                                                "KV19-0006", "KV19-0007", "KV19-0008", "KV19-0009", "KV19-0010",
                                                "KV19-0011", "KV19-0012", "KV19-0013", "KV19-0014", "KV19-0015",
                                                "KV19-0016", "KV19-0017", "KV19-0018"};
inline constexpr std::string_view kPhiNames[] = {"KV20-0001", "KV20-0002", "KV20-0003"};
inline constexpr std::string_view kLumacorLiteNames[] = {"KV21-0001", "KV21-0002", "KV21-0003", "KV21-0004",
                                                         "KV21-0005", "KV21-0006", "KV21-0007", "KV21-0008"};

}  // namespace series
