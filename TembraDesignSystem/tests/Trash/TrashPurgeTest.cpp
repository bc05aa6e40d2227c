#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Platform/UI/HostingWidget.h"
#include "TembraDesignSystem/Overlays/TembraModalHost.h"
#include "TembraDesignSystem/Theme/Theme.h"
#include "TembraDesignSystem/Trash/TrashPurge.h"
#include "TembraDesignSystem/tests/Support/ViewTesting.h"

namespace trash_purge_test {

using namespace TembraDesignSystem;
using Request = TrashPurgeRequest<std::string>;

TEST(TrashPurgeRequest, WordingByCaseAndCount) {
    const TrashPurgeCopy& copy = TrashPurgeCopy::notes();
    struct Case {
        Request request;
        LocalizedKey title, body, confirm;
    };
    const LocalizedKey oneTitle{"notes.trash.purge.confirm.title"};
    const LocalizedKey oneBody{"notes.trash.purge.confirm.body"};
    const LocalizedKey oneCta{"notes.trash.purge.confirm.cta"};
    const LocalizedKey allTitle{"notes.trash.emptyTrash.confirm.title"};
    const LocalizedKey allCta{"notes.trash.emptyTrash.confirm.cta"};
    for (const Case& c : std::vector<Case>{
             {Request::one("n1"), oneTitle, oneBody, oneCta},
             {Request::selection(1), oneTitle, oneBody, oneCta},
             {Request::selection(0),
              {"notes.trash.purge.selected.confirm.title %lld", {"0"}},
              {"notes.trash.purge.selected.confirm.body"},
              oneCta},
             {Request::selection(4),
              {"notes.trash.purge.selected.confirm.title %lld", {"4"}},
              {"notes.trash.purge.selected.confirm.body"},
              oneCta},
             {Request::all(1), allTitle, {"notes.trash.emptyTrash.confirm.body.one"}, allCta},
             {Request::all(5),
              allTitle,
              {"notes.trash.emptyTrash.confirm.body %lld", {"5"}},
              allCta},
         }) {
        SCOPED_TRACE(c.body.key);
        EXPECT_EQ(c.request.title(copy), c.title);
        EXPECT_EQ(c.request.body(copy), c.body);
        EXPECT_EQ(c.request.confirmTitle(copy), c.confirm);
    }
    EXPECT_EQ(TrashPurgeCopy::actionItems().allBodyOne(),
              LocalizedKey{"actionItems.trash.emptyTrash.confirm.body.one"});
    EXPECT_NE(Request::selection(2), Request::all(2));
}

TEST(TrashPurgeCopy, EveryKeyOfTheSharedCopiesHasAText) {
    for (const TrashPurgeCopy* copy : {&TrashPurgeCopy::actionItems(), &TrashPurgeCopy::notes()}) {
        for (const LocalizedKey& key :
             {copy->oneTitle(), copy->oneBody(), copy->oneConfirm(), copy->selectionBody(),
              copy->allTitle(), copy->allBodyOne(), copy->allConfirm(), copy->selectionTitle(2),
              copy->allBody(2)}) {
            EXPECT_TRUE(Strings::contains(key.key)) << key.key;
        }
    }
}

TEST(TrashPurgeConfirm, ConfirmHandsOverThePendingRequestAndDismissingNever) {
    for (const bool confirm : {true, false}) {
        SCOPED_TRACE(confirm ? "confirm" : "dismiss");
        std::optional<Request> request = Request::one("m-7");
        std::vector<Request> confirmed;
        auto host =
            Testing::host(
                tembraModalHost(applyTheme(UI::View(TrashPurgeConfirm<std::string>(
                                               UI::Fill(UI::Color{}),
                                               UI::Binding<std::optional<Request>>{
                                                   [&] { return request; },
                                                   [&](std::optional<Request> v) { request = v; }},
                                               TrashPurgeCopy::actionItems(),
                                               [&](const Request& r) {
                                                   EXPECT_TRUE(
                                                       request.has_value());  // still pending while
                                                                              // confirming
                                                   confirmed.push_back(r);
                                               })),
                                           Theme::light())),
                {800, 600});
        auto tree = Testing::settled(*host);
        ASSERT_NE(tree.find([](const UI::LaidOutNode& n) {
            return n.text == Strings::localized({"actionItems.trash.purge.confirm.title"});
        }),
                  nullptr);
        host->keyPressed({confirm ? UI::Key::enter : UI::Key::escape, "", 0});
        Testing::settled(*host);
        EXPECT_EQ(request, std::nullopt);
        EXPECT_EQ(confirmed,
                  confirm ? std::vector<Request>{Request::one("m-7")} : std::vector<Request>{});
    }
}

}  // namespace trash_purge_test
