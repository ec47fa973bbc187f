/*
 * Exercises saving and loading of small XML files through a side file named after the target with
 * ".pending" added. A load prefers a complete side file and moves it into place, while a failed
 * save must leave the previous file readable. Saves and loads of the same name also take turns,
 * which is shown by holding one load open in a second thread. The fixture puts a known a.xml in
 * place first, and most checks read its Age attribute to tell which version won.
 */
#include "plugin/host/XmlFile.h"

#include <gmock/gmock.h>

#include <functional>
#include <future>

#include "plugin/host/Xml.h"
#include "support/FileSizeLimit.h"
#include "support/TempDir.h"

namespace KORVELPI {
namespace {

using namespace std::chrono_literals;
using testing::Optional;
using testing::StartsWith;

class XmlFile : public testing::Test {
protected:
    static constexpr std::string_view kOld = R"(<eRCD Age="old"/>)";

    // Members are constructed before this body runs, so the temporary directory already exists
    // when the file is written.
    XmlFile() { test::WriteFile("a.xml", kOld); }

    static std::string LoadedAge() {
        TiXmlDocument document;
        // A failed load yields a text of its own, so a test reports a mismatch and does not go on
        // to use a missing root element.
        return LoadFile(document, "a.xml") ? document.RootElement()->Attribute("Age") : "not loaded";
    }

    test::TempDir directory_;
};

TEST_F(XmlFile, ASideFileWinsOnlyWhenItIsWhole) {
    // There is no newline at the end, so even the longest prefix lacks the final bracket and is
    // incomplete. With a trailing newline the last prefix would be a whole document and the loop
    // would fail.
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
        // The text has 23 bytes, three more than the limit allows. The limit ends with this block,
        // before the files are examined.
        error = SaveTextFile("a.xml", R"(<eRCD Age="new"></eRCD>)");
    }
    EXPECT_THAT(error, Optional(StartsWith("write error 27 - ")));
    EXPECT_FALSE(std::filesystem::exists("a.xml.pending"));
    EXPECT_EQ(LoadedAge(), "old");
    EXPECT_THAT(SaveTextFile("missing/a.xml", ""), Optional(StartsWith("create error 2 - ")));
}

TEST_F(XmlFile, WhileAThreadLoadsANameOthersWaitToLoadOrSaveItButNotAnother) {
    // Many times what a save or load that does not wait needs to finish.
    constexpr auto kChanceToOvertake = 200ms;
    constexpr auto kNoWait = 10s;
    struct Case {
        const char* what;
        std::function<std::string()> act;
        bool waits;
        std::string result;
    };
    const Case cases[] = {
        {"save it", [] { return SaveTextFile("a.xml", R"(<eRCD Age="new"/>)").value_or("saved"); }, true, "saved"},
        {"load it", [] { return LoadedAge(); }, true, "old"},
        {"save another", [] { return SaveTextFile("b.xml", R"(<eRCD Age="new"/>)").value_or("saved"); }, false,
         "saved"},
    };
    for (const auto& [what, act, waits, result] : cases) {
        // The first case saves a new a.xml, so the old content has to be restored for the load
        // that expects it.
        test::WriteFile("a.xml", kOld);
        // The load holds the name while it parses, which is where this one stops until released.
        std::promise<void> inside;
        std::promise<void> release;
        const std::shared_future<void> released = release.get_future().share();
        auto holder = std::async(std::launch::async, [&] {
            return LoadTextFile("a.xml", [&](std::string_view) {
                inside.set_value();
                released.wait();
                return true;
            });
        });
        // Once the parse callback has signalled, the name is known to be held. Starting the other
        // thread earlier could let it get in first.
        inside.get_future().wait();

        auto other = std::async(std::launch::async, act);
        // A waiting case spends the full 200 ms here. The other one returns as soon as it
        // finishes, and the 10 s only bound a failure.
        const bool finished = other.wait_for(waits ? kChanceToOvertake : kNoWait) == std::future_status::ready;
        EXPECT_EQ(finished, !waits) << what;
        // The release must come before both get calls, which would otherwise block forever. The
        // check above is an EXPECT for the same reason: leaving early would skip the release, and
        // the futures' destructors would wait for their threads.
        release.set_value();
        EXPECT_TRUE(holder.get()) << what;
        EXPECT_EQ(other.get(), result) << what;
    }
}

TEST_F(XmlFile, AwkwardAttributeValuesComeBackAsTheyWereSaved) {
    // The last two look like character references, one complete and one cut off. They must come
    // back as literal text, not as a decoded letter or a parse error.
    for (const std::string value : {"a<b>&\"c'", "  two  spaces ", "tab\tand\nline", "caf\xC3\xA9", "&#x41;", "&#x"}) {
        TiXmlDocument document;
        xml::StartHostDocument(document).SetAttribute("Age", value);
        ASSERT_EQ(SaveFile(document, "a.xml"), std::nullopt);
        EXPECT_EQ(LoadedAge(), value);
    }
}

}  // namespace
}  // namespace KORVELPI
