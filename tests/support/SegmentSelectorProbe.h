#pragma once

#include "ui/SegmentSelectors.h"

namespace kqtest
{
// What the segment selectors keep to themselves, for tests: the key under the
// mouse and the lit key of a choice selector.
struct SegmentSelectorProbe
{
    static int hoverIndex (const px04ui::SegmentRow& row) { return row.hoverIndex; }
    static int selected (const px04ui::ChoiceSelector& selector) { return selector.selected; }
};
} // namespace kqtest
