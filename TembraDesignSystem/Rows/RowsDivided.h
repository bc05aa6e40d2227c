#pragma once

// Rows stacked without gaps with a one-point rule between neighbours; a rule hides while a row on
// either side of it is washed. The eager list takes its rows as given; the lazy one builds only the
// rows its scroll view shows and owns their hover.

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "Platform/UI/Observable.h"
#include "Platform/UI/View.h"
#include "TembraDesignSystem/Rows/RowHover.h"

namespace TembraDesignSystem {

class RowWashState {
  public:
    const std::set<int>& washed() const { return washed_.get(); }
    void setWashed(std::set<int> value) { washed_.set(std::move(value)); }
    std::size_t changeCount() const { return washed_.changeCount(); }

  private:
    UI::Published<std::set<int>> washed_;
};

// The rule between position index - 1 and position index.
struct RowSeparatorRule final : UI::CompositeView {
    RowSeparatorRule(int index, double inset, std::shared_ptr<RowWashState> wash)
        : index(index), inset(inset), wash(std::move(wash)) {}

    int index;
    double inset;
    std::shared_ptr<RowWashState> wash;

    UI::View body(UI::Context& context) const override;
};

struct RowsDivided final : UI::CompositeView {
    RowsDivided(double separatorInset, std::vector<UI::View> content)
        : separatorInset(separatorInset), content(std::move(content)) {}

    double separatorInset;
    std::vector<UI::View> content;

    UI::View body(UI::Context& context) const override;
};

struct LazyRowsDivided final : UI::CompositeView {
    LazyRowsDivided(std::size_t count, std::function<std::uint64_t(std::size_t)> id,
                    double separatorInset, bool footerSeparator,
                    std::function<UI::View(std::size_t)> row, UI::View footer = UI::EmptyView())
        : count(count),
          id(std::move(id)),
          separatorInset(separatorInset),
          footerSeparator(footerSeparator),
          row(std::move(row)),
          footer(std::move(footer)) {}

    std::size_t count;
    std::function<std::uint64_t(std::size_t)> id;  // the element's identity
    double separatorInset;
    bool footerSeparator;
    std::function<UI::View(std::size_t)> row;
    UI::View footer;

    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
