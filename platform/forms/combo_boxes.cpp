/*
 * Pins a combo box's minimum width to its content-based size hint.
 */
#include "platform/forms/combo_boxes.h"

#include <QComboBox>

namespace platform {

void FitComboBoxToItems(QComboBox& box) {
    box.setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The hint depends on the policy, so that is set first.
    box.setMinimumWidth(box.sizeHint().width());
}

}  // namespace platform
