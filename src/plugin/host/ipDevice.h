#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/ByteReader.h"
#include "common/Clock.h"
#include "common/DescriptorSet.h"

class TiXmlElement;

namespace KORVELPI {
struct SAnalyticOsd;
struct SAnalyticRule;
struct SAnalyticsConfig;
struct SAnalyticsIdPool;
}  // namespace KORVELPI

/// A device as the manager sees it. The manager owns it and calls it on the Read thread only.
/// Where an operation returns bool, true asks for a status delta.
class ipDevice {
public:
    virtual ~ipDevice() = default;

    /// These three run for every device about a thousand times a second: nothing to do must cost next to nothing.
    virtual void FillFdSets(KORVELPI::DescriptorSet& descriptors) = 0;
    virtual bool ProcessFdSets(const KORVELPI::DescriptorSet& descriptors) = 0;
    virtual void OnTimer(KORVELPI::WallTime now) = 0;

    /// Appends the device's element to `Devices` and returns it; null when it wrote none.
    virtual TiXmlElement* WriteStatusXml(TiXmlElement& devices) = 0;
    /// The status has gone to the host; what is left of the element after this call goes into the saved file.
    virtual void OnStatusSent(TiXmlElement& element) = 0;

    /// `full` is set when the element comes from the saved file or creates a device.
    virtual bool Configure(const TiXmlElement& element, bool full) = 0;
    virtual void Command(const TiXmlElement& element) = 0;
    virtual void OnWebServices(const TiXmlElement& /*element*/) {}
    /// The data is the host's and valid only during the call.
    virtual void OnWrite(KORVELPI::ByteSpan /*data*/, std::uint8_t /*subAddress*/) {}
    virtual void OnNtpServerChanged() = 0;

    virtual void CollectAnalytics(KORVELPI::SAnalyticsConfig& config) = 0;
    /// The rules of the saved file (none for a device that the host adds) and the manager's identifier pool.
    virtual void ApplyAnalyticsState(const std::vector<KORVELPI::SAnalyticRule>& rules,
                                     const std::shared_ptr<KORVELPI::SAnalyticsIdPool>& pool) = 0;
    /// Every device is offered every rule key and decides whether it is its own.
    virtual bool SetRuleOsd(std::uint32_t ruleKey, const std::vector<KORVELPI::SAnalyticOsd>& styles) = 0;
    virtual bool SetRuleEventMeta(std::uint32_t ruleKey, bool enable) = 0;

    virtual std::string GetUniqueName() const { return {}; }
    /// Which group of four channels of a larger encoder the device serves, from 0.
    virtual std::uint32_t GetBank() const { return 0; }
};
