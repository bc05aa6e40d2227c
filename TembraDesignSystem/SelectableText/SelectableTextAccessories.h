#pragma once

// The leading accessory column of a selectable text: the observed model the coordinator feeds
// after every styling pass, layout and scroll, and the declarative host that draws the screen's
// column from it. Equal writes notify nothing, so a refresh that changes nothing redraws nothing.

#include <cstdint>
#include <memory>
#include <vector>

#include "Platform/UI/Observable.h"
#include "Platform/UI/View.h"
#include "TembraDesignSystem/SelectableText/SelectableTextCommands.h"
#include "TembraDesignSystem/SelectableText/SelectableTextInputs.h"

namespace TembraDesignSystem {

class SelectableAccessoryModel {
  public:
    SelectableAccessoryModel(Theme theme, SelectableTextEnvironment environment,
                             std::vector<SelectableTextPlacement> placements,
                             SelectableTextLeading::Column column)
        : placements(std::move(placements)),
          theme(std::move(theme)),
          environment(environment),
          column(std::move(column)) {}

    UI::Published<std::vector<SelectableTextPlacement>> placements;
    UI::Published<Theme> theme;
    UI::Published<SelectableTextEnvironment> environment;
    // Identity of the column's content: raising it rebuilds the content and its view state.
    UI::Published<std::int64_t> columnRevision{0};
    // The screen's builder; replacing it notifies nothing.
    SelectableTextLeading::Column column;
};

struct SelectableAccessoryHost final : UI::CompositeView {
    explicit SelectableAccessoryHost(std::shared_ptr<SelectableAccessoryModel> model)
        : model(std::move(model)) {}
    std::shared_ptr<SelectableAccessoryModel> model;
    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
