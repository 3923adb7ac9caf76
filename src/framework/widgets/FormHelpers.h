#pragma once

class QAbstractButton;
class QMenu;
class QWidget;

namespace vt::ui {

// Called by every window once its controls exist: every line edit, combo box, item view,
// date edit and text edit of the form (inside group boxes, tab and stacked widgets too)
// accepts the system input method (fcitx/ibus), so Chinese can be typed anywhere.
// Password fields are left as they are. With enterToNext, EnterToNextControl() is installed too.
void PrepareForm(QWidget *form, bool enterToNext = false);

// Enter/Return in a line edit, combo box or date/spin edit of the form moves the focus to
// the next control, as Tab does. Buttons (a default button keeps clicking on Enter) and
// multi-line edits keep their own Enter. Applies to the controls that exist when called.
void EnterToNextControl(QWidget *form);

// Moves the focus from `from` to the next control in the tab order.
void FocusNextControl(QWidget *from);

// Opens the menu just below the button's left edge.
void PopupAtButton(QAbstractButton *button, QMenu *menu);

} // namespace vt::ui
