/*
 * Couples a device to the simulated event loop and lets tests speak to it in short pieces of XML.
 * Configuration and commands are wrapped in a Device element on their way in; status and host
 * events are parsed into searchable elements on their way out.
 */
#include "device/DeviceFixture.h"

#include <fmt/format.h>

#include "plugin/host/Xml.h"

namespace test {
namespace {

// The text is inserted as it stands, so callers must pass well-formed XML. The root is returned as
// a copy because the document ends with this function.
TiXmlElement DeviceElement(std::string_view attributes, std::string_view children) {
    TiXmlDocument document;
    EXPECT_TRUE(KORVELPI::xml::Parse(document, fmt::format("<Device {}>{}</Device>", attributes, children)));
    return *document.RootElement();
}

}  // namespace

DeviceFixture::DeviceFixture() {
    // The hooks look up device_ on each call, so a test may replace the device without wiring the
    // loop again.
    loop_.fill = [this](KORVELPI::DescriptorSet& descriptors) { device_->FillFdSets(descriptors); };
    loop_.process = [this](const KORVELPI::DescriptorSet& descriptors) {
        loop_.deltas += device_->ProcessFdSets(descriptors);
        device_->OnTimer(KORVELPI::Clock::Wall());
    };
}

DeviceFixture::~DeviceFixture() {
    // The captured log is printed only for a failed test, where it helps to find the cause.
    if (!HasFailure()) return;
    for (const std::string& line : host_.Logs()) fmt::print("driver: {}\n", line);
}

bool DeviceFixture::Configure(std::string_view attributes, std::string_view children, bool full) {
    return device_->Configure(DeviceElement(attributes, children), full);
}

void DeviceFixture::Command(std::string_view children) {
    device_->Command(DeviceElement({}, children));
}

sim::Element DeviceFixture::Status() {
    TiXmlElement devices("Devices");
    return sim::Element::Parse(KORVELPI::xml::PrintCompact(*device_->WriteStatusXml(devices)));
}

std::vector<sim::Element> DeviceFixture::Events(std::string_view path) const {
    std::vector<sim::Element> found;
    for (const std::string& text : host_.Events()) {
        // Each event is a document of its own, so matches are gathered in the order in which the
        // host received them.
        const auto elements = sim::Element::Parse(text).FindAll(fmt::format("Devices/Device/{}", path));
        found.insert(found.end(), elements.begin(), elements.end());
    }
    return found;
}

std::string DeviceFixture::EventValues(std::string_view path, const char* attribute) const {
    return Values(Events(path), attribute);
}

std::string Values(const std::vector<sim::Element>& elements, const char* attribute) {
    std::vector<std::string> values;
    for (const sim::Element& element : elements) values.push_back(element[attribute]);
    return fmt::format("{}", fmt::join(values, " "));
}

}  // namespace test
