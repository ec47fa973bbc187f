#include "plugin/host/XmlFile.h"

#include <gmock/gmock.h>

#include <future>

#include "plugin/host/Xml.h"
#include "support/FileSizeLimit.h"
#include "support/TempDir.h"

namespace KORVELPI {
namespace {

using testing::Optional;
using testing::StartsWith;

class XmlFile : public testing::Test {
protected:
    XmlFile() { test::WriteFile("a.xml", R"(<eRCD Age="old"/>)"); }

    static std::string LoadedAge() {
        TiXmlDocument document;
        return LoadFile(document, "a.xml") ? document.RootElement()->Attribute("Age") : "not loaded";
    }

    test::TempDir directory_;
};

TEST_F(XmlFile, ASideFileWinsOnlyWhenItIsWhole) {
    const std::string whole = "<?xml ?>\n<eRCD Age=\"new\">\n    <Devices />\n</eRCD>";
    for (std::size_t length = 0; length < whole.size(); ++length) {
        test::WriteFile("a.xml.pending", whole.substr(0, length));
        ASSERT_EQ(LoadedAge(), "old") << whole.substr(0, length);
    }
    test::WriteFile("a.xml.pending", whole);
    EXPECT_EQ(LoadedAge(), "new");
    EXPECT_EQ(test::ReadFile("a.xml"), whole);
    EXPECT_FALSE(std::filesystem::exists("a.xml.pending"));
}

TEST_F(XmlFile, AFailedSaveLeavesTheOldFile) {
    std::optional<std::string> error;
    {
        // Small enough to sit in the stream's buffer, so that only the flush can fail.
        const test::FileSizeLimit full(20);
        error = SaveTextFile("a.xml", R"(<eRCD Age="new"></eRCD>)");
    }
    EXPECT_THAT(error, Optional(StartsWith("write error 27 - ")));
    EXPECT_FALSE(std::filesystem::exists("a.xml.pending"));
    EXPECT_EQ(LoadedAge(), "old");
    EXPECT_THAT(SaveTextFile("missing/a.xml", ""), Optional(StartsWith("create error 2 - ")));
}

TEST_F(XmlFile, ThreadsSavingOneNameTakeTurns) {
    const auto saveAndLoad = [](char filler) {
        const std::string text = R"(<eRCD Age="new">)" + std::string(50'000, filler) + "</eRCD>";
        for (int round = 0; round < 20; ++round) {
            EXPECT_EQ(SaveTextFile("a.xml", text), std::nullopt);
            EXPECT_EQ(LoadedAge(), "new");
        }
    };
    auto other = std::async(std::launch::async, saveAndLoad, 'a');
    saveAndLoad('b');
}

TEST_F(XmlFile, AwkwardAttributeValuesComeBackAsTheyWereSaved) {
    for (const std::string value : {"a<b>&\"c'", "  two  spaces ", "tab\tand\nline", "caf\xC3\xA9", "&#x41;", "&#x"}) {
        TiXmlDocument document;
        xml::StartHostDocument(document).SetAttribute("Age", value);
        ASSERT_EQ(SaveFile(document, "a.xml"), std::nullopt);
        EXPECT_EQ(LoadedAge(), value);
    }
}

}  // namespace
}  // namespace KORVELPI
