#include "TembraDesignSystem/Trash/TrashPurge.h"

namespace TembraDesignSystem {

TrashPurgeCopy TrashPurgeCopy::withPrefix(const std::string& prefix) {
    return {prefix + ".trash.purge.confirm.title",
            prefix + ".trash.purge.confirm.body",
            prefix + ".trash.purge.confirm.cta",
            prefix + ".trash.purge.selected.confirm.body",
            prefix + ".trash.emptyTrash.confirm.title",
            prefix + ".trash.emptyTrash.confirm.body.one",
            prefix + ".trash.emptyTrash.confirm.cta",
            [prefix](std::int64_t count) {
                return LocalizedKey{prefix + ".trash.purge.selected.confirm.title %lld",
                                    {std::to_string(count)}};
            },
            [prefix](std::int64_t count) {
                return LocalizedKey{prefix + ".trash.emptyTrash.confirm.body %lld",
                                    {std::to_string(count)}};
            }};
}

const TrashPurgeCopy& TrashPurgeCopy::actionItems() {
    static const TrashPurgeCopy copy = withPrefix("actionItems");
    return copy;
}

const TrashPurgeCopy& TrashPurgeCopy::notes() {
    static const TrashPurgeCopy copy = withPrefix("notes");
    return copy;
}

}  // namespace TembraDesignSystem
