#include "TembraDesignSystem/Meetings/MeetingsLiveReload.h"

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Platform/Async/Actor.h"
#include "Platform/Async/Spawn.h"
#include "TembraCore/Notifications/NotificationCenter.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Meetings/MeetingListModel.h"

namespace TembraDesignSystem {

namespace meetings_live_reload_detail {

struct Signal {
    std::string_view name;
    std::string_view line;  // the diagnostic line
    bool reloadsList;
    bool reloadsDetail;
};

// Subscribed in this order. Deletion is handled apart: it removes the row without a reload.
constexpr std::array<Signal, 4> reloadingSignals = {{
    {"tembra.personsChanged", "meetings.surface signal=personsChanged", true, true},
    {"tembra.meetingsChanged", "meetings.surface signal=meetingsChanged", true, true},
    {"tembra.summaryGenerated", "meetings.surface signal=summaryGenerated", true, true},
    {"tembra.actionItemsChanged", "meetings.surface signal=actionItemsChanged", false, true},
}};
constexpr std::string_view deletedName = "tembra.meetingDeleted";
constexpr std::string_view deletedLine = "meetings.surface signal=meetingDeleted";

// The registrations of one screen, removed when the screen's content leaves the tree.
class Subscriptions {
  public:
    Subscriptions(TembraCore::NotificationCenter& center, std::weak_ptr<MeetingListModel> model,
                  std::shared_ptr<TembraDiagnosticsSink> diagnostics)
        : center_(center) {
        auto& main = Async::MainActor::executor();
        for (const Signal& signal : reloadingSignals) {
            tokens_.push_back(center.addObserver(
                std::string(signal.name), nullptr, main,
                [model, diagnostics, signal](const TembraCore::Notification&) {
                    write(*diagnostics, signal.line);
                    auto strong = model.lock();
                    if (!strong)
                        return;
                    if (signal.reloadsList)
                        Async::spawn(Async::MainActor::executor(),
                                     [strong] { return strong->refresh(); });
                    if (signal.reloadsDetail)
                        Async::spawn(Async::MainActor::executor(),
                                     [strong] { return strong->reloadDetail(); });
                }));
        }
        tokens_.push_back(
            center.addObserver(std::string(deletedName), nullptr, main,
                               [model, diagnostics](const TembraCore::Notification& notification) {
                                   write(*diagnostics, deletedLine);
                                   const auto found = notification.userInfo.find("transcriptionId");
                                   if (found == notification.userInfo.end())
                                       return;
                                   const auto* id = std::get_if<std::string>(&found->second);
                                   auto strong = model.lock();
                                   if (id == nullptr || !strong)
                                       return;
                                   strong->removeMeetingLocally(*id);
                               }));
    }
    ~Subscriptions() {
        for (const auto token : tokens_)
            center_.removeObserver(token);
    }
    Subscriptions(const Subscriptions&) = delete;
    Subscriptions& operator=(const Subscriptions&) = delete;

  private:
    static void write(const TembraDiagnosticsSink& diagnostics, std::string_view line) {
        if (diagnostics.sink)
            diagnostics.sink(std::string(line));
    }

    TembraCore::NotificationCenter& center_;
    std::vector<TembraCore::NotificationCenter::ObserverToken> tokens_;
};

}  // namespace meetings_live_reload_detail

MeetingsLiveReload::MeetingsLiveReload(UI::View content, std::shared_ptr<MeetingListModel> model)
    : content(std::move(content)),
      model(std::move(model)),
      center(&TembraCore::NotificationCenter::defaultCenter()) {}

UI::View MeetingsLiveReload::body(UI::Context& context) const {
    namespace detail = meetings_live_reload_detail;
    // The sink in force now; the registrations read it at each signal.
    auto diagnostics = context.object<TembraDiagnosticsSink>(
        "diagnostics", [] { return std::make_shared<TembraDiagnosticsSink>(); });
    *diagnostics = context.environment<TembraDiagnosticsKey>();
    std::weak_ptr<MeetingListModel> weak = model;
    auto* source = center;
    context.object<detail::Subscriptions>("signals", [source, weak, diagnostics] {
        return std::make_shared<detail::Subscriptions>(*source, weak, diagnostics);
    });
    return content;
}

}  // namespace TembraDesignSystem
